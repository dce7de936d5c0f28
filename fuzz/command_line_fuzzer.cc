// The command line on arbitrary arguments (the input split at NUL bytes).
// Checks: parsing never throws; a usage error has a reason on one line; a
// run has no empty value and a base address a URL can hold; help and
// version are asked for by name; and a run's options written out again in
// one plain form parse to the same run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "run/command_line.h"

namespace {

using quillon::CommandLine;

std::vector<std::string> SplitAtNul(std::string_view input) {
  std::vector<std::string> args;
  if (input.empty()) return args;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = input.find('\0', begin);
    args.emplace_back(input.substr(begin, end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  return args;
}

CommandLine Parse(const std::vector<std::string>& args) {
  try {
    return quillon::ParseCommandLine(args);
  } catch (...) {
    FUZZ_CHECK(!"ParseCommandLine threw");
  }
  return {};
}

bool NamedIn(const std::vector<std::string>& args, std::string_view a,
             std::string_view b) {
  for (const std::string& arg : args) {
    if (arg == a || arg == b) return true;
  }
  return false;
}

// The run's options in one plain form: every value after "=", the site
// folder after "--".
std::vector<std::string> Written(const CommandLine& line) {
  std::vector<std::string> args;
  if (line.base_url) args.push_back("--base-url=" + *line.base_url);
  if (line.check) args.emplace_back("--check");
  if (line.report) args.push_back("--report=" + *line.report);
  if (line.all_pages) args.emplace_back("--all-pages");
  for (const std::string& pattern : line.excludes) {
    args.push_back("--exclude=" + pattern);
  }
  switch (line.lastmod) {
    case quillon::LastModSource::kFileTime:
      args.emplace_back("--lastmod=mtime");
      break;
    case quillon::LastModSource::kGit:
      args.emplace_back("--lastmod=git");
      break;
    case quillon::LastModSource::kNone:
      args.emplace_back("--lastmod=none");
      break;
  }
  if (line.quiet) args.emplace_back("-q");
  if (!line.site_dir.empty()) {
    args.emplace_back("--");
    args.push_back(line.site_dir);
  }
  return args;
}

bool SameRun(const CommandLine& a, const CommandLine& b) {
  return a.action == b.action && a.site_dir == b.site_dir &&
         a.base_url == b.base_url && a.check == b.check &&
         a.report == b.report && a.all_pages == b.all_pages &&
         a.excludes == b.excludes && a.lastmod == b.lastmod &&
         a.quiet == b.quiet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::vector<std::string> args =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));
  const CommandLine line = Parse(args);
  switch (line.action) {
    case CommandLine::Action::kUsageError:
      FUZZ_CHECK(!line.error.empty());
      FUZZ_CHECK(line.error.find_first_of("\r\n") == std::string::npos);
      return 0;
    case CommandLine::Action::kHelp:
      FUZZ_CHECK(NamedIn(args, "--help", "-h"));
      return 0;
    case CommandLine::Action::kVersion:
      FUZZ_CHECK(NamedIn(args, "--version", "-V"));
      return 0;
    case CommandLine::Action::kRun:
      break;
  }
  FUZZ_CHECK(line.error.empty());
  if (line.base_url) {
    FUZZ_CHECK(!line.base_url->empty());
    for (const char c : *line.base_url) {
      const auto b = static_cast<unsigned char>(c);
      FUZZ_CHECK(b > 32 && b < 127 &&
                 std::string_view("\"<>\\^`{|}").find(c) ==
                     std::string_view::npos);
    }
  }
  FUZZ_CHECK(!line.report || !line.report->empty());
  for (const std::string& pattern : line.excludes) FUZZ_CHECK(!pattern.empty());
  // An argument that names a folder is taken as it is; an empty one names
  // none.
  FUZZ_CHECK(line.site_dir.empty() ||
             NamedIn(args, line.site_dir, line.site_dir));
  FUZZ_CHECK(!NamedIn(args, "", ""));
  FUZZ_CHECK(SameRun(line, Parse(Written(line))));
  return 0;
}
