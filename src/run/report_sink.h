// Where what a run has to show goes once its outputs are in place: the
// --check lines, the JSON report when it goes to standard output or to a
// device or FIFO, and the completion message.
#ifndef QUILLON_RUN_REPORT_SINK_H_
#define QUILLON_RUN_REPORT_SINK_H_

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "run/command_line.h"
#include "run/run_driver.h"

namespace quillon {

class ReportSink {
 public:
  // Opens a report that is a device or a FIFO at once, so that a FIFO that
  // no process reads fails before anything is done. Throws Failure
  // kFileCreateError when it cannot be opened.
  explicit ReportSink(const CommandLine& line);
  ReportSink(const ReportSink&) = delete;
  ReportSink& operator=(const ReportSink&) = delete;

  // Sets what `options` say about the report and the --check lines.
  void Configure(RunOptions& options);

  // Shows what `outcome` has to show: the --check lines (on standard error
  // when the JSON report goes to standard output), the JSON report where it
  // goes, or the completion message. Throws Failure kStreamWriteError,
  // naming the stream, when standard output or error cannot take it.
  void Show(const RunOutcome& outcome);

 private:
  const CommandLine& line_;
  const bool to_output_;  // the JSON report goes to standard output
  std::unique_ptr<SpecialFile> special_;
  std::unique_ptr<FileSystem> report_fs_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_REPORT_SINK_H_
