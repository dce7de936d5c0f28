// The dates of a site's files from git: the committer date of the last commit
// that changed each file, and which files have changes not committed. git is
// run a fixed number of times for the whole site, never once per page.
//
// The site folder may come from someone else (an unpacked archive passes
// git's ownership check), so git is asked in a way that runs nothing its
// repository names: no fsmonitor, filter, hook, pager, external diff,
// textconv or signature program, no submodule, and no transport (a partial
// clone fetches nothing). Each git call has a time limit and ends with the
// run.
#ifndef QUILLON_PLATFORM_GIT_DATES_H_
#define QUILLON_PLATFORM_GIT_DATES_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillon {

// How one git call ended.
struct GitReply {
  // git's standard output, when it ended with success.
  std::optional<std::string> out = std::nullopt;
  // Set when git went past its time limit and was stopped: the limit.
  std::optional<std::chrono::milliseconds> timed_out = std::nullopt;
};

// Runs git with `args` in the site folder.
using GitCommand =
    std::function<GitReply(const std::vector<std::string>& args)>;

// How long one git call may take.
inline constexpr std::chrono::milliseconds kGitTimeLimit{30000};

// The real git, run as `git -C FOLDER ARGS...` with its standard input and
// error closed to it. git is the program of that name in an absolute folder of
// the PATH (never one found through the current folder), runs with the
// caller's environment less every GIT_* variable and with no transport
// allowed, and is killed with everything it started once `time_limit` has
// passed, or when the program ends. Never throws for git's own failures.
GitReply RunGit(const std::string& folder, const std::vector<std::string>& args,
                std::chrono::milliseconds time_limit = kGitTimeLimit);

struct GitDates {
  // Why there are no dates (git missing, no work tree, a shallow clone, git
  // too slow); empty when they could be read.
  std::string problem;
  // Committer time (seconds since the epoch) of the last commit that changed
  // each file, by path relative to the site folder ("/" separators).
  std::unordered_map<std::string, std::int64_t> committed;
  // Files with changes not committed (staged or not), by the same paths.
  std::unordered_set<std::string> changed;

  // The commit time of `path`, when it is committed and unchanged since.
  std::optional<std::int64_t> DateOf(const std::string& path) const;
};

// Asks git for the dates of the files under the site folder.
GitDates ReadGitDates(const GitCommand& git);

// What `git rev-parse --is-inside-work-tree --is-shallow-repository
// --show-prefix` says of the site folder.
struct GitPlace {
  bool in_work_tree = false;
  bool shallow = false;
  // The site folder's path in the work tree, ending in "/", or empty at its
  // top. Any byte but NUL, a line feed too.
  std::string prefix;
};
GitPlace ParseGitPlace(std::string_view out);

// Parses `git log --format=%x00%ct --name-only -z`, newest commit first: the
// first date met for each path wins. Paths are relative to the top of the
// work tree; those under `prefix` (the site folder's path there, ending in
// "/", or empty) are kept, relative to the site folder.
std::unordered_map<std::string, std::int64_t> ParseGitLog(
    std::string_view out, std::string_view prefix);

// Parses `git status --porcelain -z`: the paths under `prefix` with changes,
// relative to the site folder.
std::unordered_set<std::string> ParseGitStatus(std::string_view out,
                                               std::string_view prefix);

// The names of the filter drivers that `git config -z --list` configures
// (filter.NAME.clean, .smudge, .process...), each once, in the order met.
std::vector<std::string> ParseFilterNames(std::string_view out);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_GIT_DATES_H_
