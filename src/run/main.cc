#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "platform/file_system.h"
#include "platform/git_dates.h"
#include "platform/process.h"
#include "run/command_line.h"
#include "run/run_driver.h"
#include "run/sitemap_writer.h"
#include "text/byte_string.h"
#include "text/failure.h"

namespace quillon {
namespace {

// The file name alone: what follows the folder part of the path.
std::string BaseName(const std::string& path) {
  std::size_t begin = path.size();
  while (begin > 0 && !IsPathSeparator(path[begin - 1])) --begin;
  return path.substr(begin);
}

// The failure report: caption, the kind and place, the message with a final
// ".", the file concerned and what the message leaves open about it.
void ReportFailure(FailureKind kind, const std::string& message,
                   const std::string& file, std::uintptr_t address,
                   const std::string& cause = {}) {
  char where[16];
  std::snprintf(where, sizeof where, "%08llX",
                static_cast<unsigned long long>(address & 0xFFFFFFFFu));
  std::string text = std::string("Exception ") + FailureKindName(kind) +
                     " in module " + BaseName(OwnExecutablePath()) + " at " +
                     where + ".\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  if (text.size() > 1023) text.resize(1023);
  // A name that holds a line break must not add a line of its own.
  if (!file.empty()) text += "\nFile: " + EscapeLineBreaks(file);
  if (!cause.empty()) text += "\nCause: " + cause;
  ShowMessageBox(Stream::kError, "Application Error", text);
}

// True when `report` would land on a file the run writes into the site
// folder `root` (its sitemap or its link report), which it would replace.
bool NamesAnOutputOf(const std::string& report, const std::string& root) {
  // "/" separates folders in a path the user gives on every system.
  std::size_t name = report.size();
  while (name > 0 && report[name - 1] != '/' &&
         !IsPathSeparator(report[name - 1])) {
    --name;
  }
  return IsSitemapOutputName(std::string_view(report).substr(name)) &&
         IsSameFolder(name == 0 ? "." : report.substr(0, name), root);
}

int Main(const std::vector<std::string>& args) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      WriteToTerminal(Stream::kOutput, UsageText());
      return 0;
    case CommandLine::Action::kVersion:
      WriteToTerminal(Stream::kOutput,
                      std::string("quillon ") + QUILLON_VERSION + "\n");
      return 0;
    case CommandLine::Action::kUsageError:
      WriteToTerminal(Stream::kError,
                      "quillon: " + line.error + "\n" + UsageText());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  const std::string root = line.site_dir.empty() ? "." : line.site_dir;
  if (!IsFolder(root)) {
    WriteToTerminal(Stream::kError, "quillon: " + EscapeLineBreaks(root) +
                                        ": not a folder\n");
    return 2;
  }
  if (line.report && *line.report != "-" && NamesAnOutputOf(*line.report, root)) {
    WriteToTerminal(Stream::kError,
                    "quillon: the value of --report names one of the site's "
                    "own outputs: " + *line.report + "\n" + UsageText());
    return 2;
  }
  try {
    auto fs = NewFileSystem(root);
    auto collation = NewLocaleCollation();
    RunOptions options;
    options.executable_path = OwnExecutablePath();
    options.base_url = line.base_url;
    options.all_pages = line.all_pages;
    options.excludes = line.excludes;
    options.lastmod = line.lastmod;
    options.git = [root](const std::vector<std::string>& args) {
      return RunGit(root, args);
    };
    options.warn = [](const std::string& warning) {
      WriteToTerminal(Stream::kError, "quillon: warning: " + warning + "\n");
    };
    options.check = line.check;
    // The JSON report goes with the other outputs, relative to the folder
    // the program was started in. Standard output, a device or a FIFO
    // cannot take a file renamed over it: it is written once the others
    // are in place.
    const bool report_to_output = line.report && *line.report == "-";
    const bool report_special =
        line.report && !report_to_output && IsSpecialFile(*line.report);
    std::unique_ptr<FileSystem> report_fs;
    if (report_to_output || report_special) {
      options.report = RunOptions::Report::kHandBack;
    } else if (line.report) {
      report_fs = NewFileSystem(".");
      options.report = RunOptions::Report::kStaged;
      options.report_fs = report_fs.get();
      options.report_name = *line.report;
    }
    const RunOutcome outcome = RunSite(*fs, *collation, options);
    if (!outcome.wrote) return 0;
    const auto next_piece = [&outcome](std::string& piece) {
      return outcome.report->Next(piece);
    };
    if (report_special) WriteSpecialFile(*line.report, next_piece);
    // With the report on standard output, the lines go to standard error.
    const Stream lines = report_to_output ? Stream::kError : Stream::kOutput;
    bool shown = true;
    if (line.check) shown = WriteToTerminal(lines, outcome.check_text);
    if (report_to_output) {
      std::string piece;
      while (shown && next_piece(piece)) {
        shown = WriteToTerminal(Stream::kOutput, piece);
      }
    } else if (shown && !line.quiet) {
      shown = ShowMessageBox(Stream::kOutput, "Done", CompletionText(outcome));
    }
    if (!shown) {
      // The files are written; say that the message was lost.
      throw Failure(FailureKind::kStreamWriteError, "Stream write error",
                    "");
    }
    return line.check && outcome.broken_links > 0 ? 3 : 0;
  } catch (const Failure& failure) {
    ReportFailure(failure.kind(), failure.message(), failure.file(),
                  failure.address(), failure.cause());
  } catch (const std::bad_alloc&) {
    ReportFailure(FailureKind::kOutOfMemory, "Out of memory", {},
                  reinterpret_cast<std::uintptr_t>(&ReportFailure));
  }
  return 1;
}

}  // namespace
}  // namespace quillon

int main(int argc, char** argv) {
  quillon::IgnoreSignalsOfFailedWrites();
  quillon::ShareOneHeap();
  const std::vector<std::string> args =
      quillon::CommandLineArguments(argc, argv);
  quillon::EndProcess(quillon::Main(args));
}
