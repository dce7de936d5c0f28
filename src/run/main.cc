#include <chrono>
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
#include "run/report_sink.h"
#include "run/run_driver.h"
#include "run/sitemap_writer.h"
#include "text/byte_string.h"
#include "text/case_table.h"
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
// ".", the file concerned and what the message leaves open about it. Names
// are shown with their control bytes escaped, so that none can move the
// cursor or forge a line.
void ReportFailure(FailureKind kind, const std::string& message,
                   const std::string& file, std::uintptr_t address,
                   const std::string& cause = {}) {
  char where[16];
  std::snprintf(
      where, sizeof where, "%08llX",
      static_cast<unsigned long long>(CodeOffset(address) & 0xFFFFFFFFu));
  std::string text = std::string("Exception ") + FailureKindName(kind) +
                     " in module " + BaseName(OwnExecutablePath()) + " at " +
                     where + ".\n" + EscapeControlBytes(message);
  if (!message.empty() && message.back() != '.') text += '.';
  if (text.size() > 1023) text.resize(1023);
  if (!file.empty()) text += "\nFile: " + EscapeControlBytes(file);
  if (!cause.empty()) text += "\nCause: " + EscapeControlBytes(cause);
  ShowMessageBox(Stream::kError, "Application Error", text);
}

// A line on standard error that stands alone: "quillon: " and `text`, its
// control bytes escaped.
void SayError(const std::string& text) {
  WriteToTerminal(Stream::kError,
                  "quillon: " + EscapeControlBytes(text) + "\n");
}

// True when `name` ends in a page's extension, letter case ignored: on a
// file system that ignores it, such a file may be a page of the site.
bool HasPageExtensionIgnoringCase(std::string_view name) {
  const std::string lower = LowerCaseText(name);
  return lower.ends_with(".htm") || lower.ends_with(".html") ||
         lower.ends_with(".php");
}

// Why `report` may not be the JSON report's file: it would replace a file
// of the site folder `root` that the run reads or writes (a page of the
// site, Quillon.ini, sitemap.xml or sitemap.txt), or one of the outputs
// written into `output_dir`; empty when it may.
std::string WhyNotAReport(const std::string& report, const std::string& root,
                          const std::string& output_dir) {
  // "/" separates folders in a path the user gives on every system.
  std::size_t name = report.size();
  while (name > 0 && report[name - 1] != '/' &&
         !IsPathSeparator(report[name - 1])) {
    --name;
  }
  const std::string_view file = std::string_view(report).substr(name);
  const std::string folder = name == 0 ? "." : report.substr(0, name);
  if (IsSitemapOutputName(file) &&
      (IsSameFolder(folder, root) || IsSameFolder(folder, output_dir))) {
    return "names one of the site's own outputs";
  }
  if (IsSameFolder(folder, root)) {
    if (LowerCaseText(file) == "quillon.ini") {
      return "names the site's Quillon.ini";
    }
  }
  if (HasPageExtensionIgnoringCase(file) && LiesInsideFolder(folder, root)) {
    return "names a page of the site";
  }
  return {};
}

// The run's options as the command line gives them, for the site folder
// `root`.
RunOptions OptionsOf(const CommandLine& line, const std::string& root) {
  RunOptions options;
  options.executable_path = OwnExecutablePath();
  options.site_name = root;
  options.output_name = line.output_dir.value_or(root);
  options.wait = std::chrono::seconds(line.wait_seconds);
  options.base_url = line.base_url;
  options.all_pages = line.all_pages;
  options.excludes = line.excludes;
  options.ignores = line.ignores;
  options.fragments = line.fragments;
  options.check_format.github = line.github_format;
  options.check_format.site_dir = line.site_dir;
  options.lastmod = line.lastmod;
  options.git = [root](const std::vector<std::string>& args) {
    return RunGit(root, args);
  };
  options.warn = [](const std::string& warning) {
    SayError("warning: " + warning);
  };
  return options;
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
      SayError(line.error);
      WriteToTerminal(Stream::kError, UsageText());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  const std::string root = line.site_dir.empty() ? "." : line.site_dir;
  if (!IsFolder(root)) {
    SayError(root + ": not a folder");
    return 2;
  }
  if (line.output_dir && !IsFolder(*line.output_dir)) {
    SayError("the value of --output-dir is not a folder: " + *line.output_dir);
    WriteToTerminal(Stream::kError, UsageText());
    return 2;
  }
  const std::string output_dir = line.output_dir.value_or(root);
  if (line.report && *line.report != "-") {
    const std::string why = WhyNotAReport(*line.report, root, output_dir);
    if (!why.empty()) {
      SayError("the value of --report " + why + ": " + *line.report);
      WriteToTerminal(Stream::kError, UsageText());
      return 2;
    }
  }
  try {
    ReportSink sink(line);
    auto fs = NewFileSystem(root);
    auto collation = NewLocaleCollation();
    RunOptions options = OptionsOf(line, root);
    std::unique_ptr<FileSystem> output_fs;
    if (line.output_dir) {
      output_fs = NewFileSystem(*line.output_dir);
      options.output_fs = output_fs.get();
    }
    sink.Configure(options);
    const RunOutcome outcome = RunSite(*fs, *collation, options);
    if (!outcome.wrote) {
      // A check that finds nothing to check must not pass.
      if (!line.check && !line.report) return 0;
      SayError(root +
               ": no start page (index.htm, index.html or index.php) to "
               "check the site from");
      return 1;
    }
    sink.Show(outcome);
    return line.check && outcome.broken > 0 ? 3 : 0;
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
