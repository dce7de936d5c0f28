// The command line: `quillon [OPTION]... [SITE_DIR]`. Options may stand
// before or after the folder, a value may follow as the next argument or
// after "=", "--" ends the options, and a repeated option's last value counts
// (--exclude and --ignore add up).
#ifndef QUILLON_RUN_COMMAND_LINE_H_
#define QUILLON_RUN_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Where a url entry's lastmod comes from.
enum class LastModSource {
  kFileTime,  // the page file's modification time
  kGit,       // the committer date of the last commit that changed the file
  kNone,      // no lastmod element
};

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  // For kUsageError: what is wrong, one line without a line break.
  std::string error;

  std::string site_dir;  // empty: none given, the current folder
  // The base address, in place of Quillon.ini's first line; as given.
  std::optional<std::string> base_url;
  bool check = false;
  // The JSON report's file, relative to the folder Quillon was started in;
  // "-" for standard output.
  std::optional<std::string> report;
  // The folder the outputs are written into, relative to the folder
  // Quillon was started in; none: the site folder.
  std::optional<std::string> output_dir;
  bool all_pages = false;
  std::vector<std::string> excludes;
  // Broken links, fragments and resources whose targets match one of
  // these are not reported.
  std::vector<std::string> ignores;
  // --check and --report: whether fragments are checked, and whether the
  // --check lines are GitHub Actions workflow commands.
  bool fragments = true;
  bool github_format = false;
  LastModSource lastmod = LastModSource::kFileTime;
  // How long a lock on the site folder that another process holds is
  // waited for, in seconds.
  std::int64_t wait_seconds = 60;
  bool quiet = false;
};

// Parses the arguments that follow the program's name. Never throws; a
// command line it cannot take gives kUsageError with the reason.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The usage text, ending in a line break.
std::string UsageText();

}  // namespace quillon

#endif  // QUILLON_RUN_COMMAND_LINE_H_
