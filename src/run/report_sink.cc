#include "run/report_sink.h"

#include "platform/process.h"
#include "text/byte_string.h"
#include "text/failure.h"

namespace quillon {

ReportSink::ReportSink(const CommandLine& line)
    : line_(line), to_output_(line.report && *line.report == "-") {
  // A device or a FIFO cannot take a file renamed over it: it is written
  // once the other outputs are in place.
  if (line.report && !to_output_ && IsSpecialFile(*line.report)) {
    special_ = OpenSpecialFile(*line.report);
  }
}

void ReportSink::Configure(RunOptions& options) {
  options.check = line_.check;
  if (to_output_ || special_) {
    options.report = RunOptions::Report::kReturned;
  } else if (line_.report) {
    // Staged with the other outputs, relative to the folder the program
    // was started in.
    report_fs_ = NewFileSystem(".");
    options.report = RunOptions::Report::kStaged;
    options.report_fs = report_fs_.get();
    options.report_name = *line_.report;
  }
}

void ReportSink::Show(const RunOutcome& outcome) {
  const auto next_piece = [&outcome](std::string& piece) {
    return outcome.report->Next(piece);
  };
  if (special_) special_->Write(next_piece);
  std::string error;
  Stream failed = Stream::kOutput;
  const auto show = [&](Stream stream, const std::string& text) {
    if (WriteToTerminal(stream, text, &error)) return true;
    failed = stream;
    return false;
  };
  bool shown =
      !line_.check ||
      show(to_output_ ? Stream::kError : Stream::kOutput, outcome.check_text);
  if (to_output_) {
    std::string piece;
    while (shown && next_piece(piece)) shown = show(Stream::kOutput, piece);
  } else if (shown && !line_.quiet) {
    RunOutcome shown_outcome;
    shown_outcome.base_address = EscapeControlBytes(outcome.base_address);
    shown_outcome.pages = outcome.pages;
    shown = ShowMessageBox(Stream::kOutput, "Done",
                           CompletionText(shown_outcome), &error);
  }
  if (!shown) {
    // The files are written; what should have been shown was lost.
    throw Failure(FailureKind::kStreamWriteError, "Stream write error", "",
                  std::string(failed == Stream::kOutput ? "standard output: "
                                                        : "standard error: ") +
                      error);
  }
}

}  // namespace quillon
