#include "platform/git_dates.h"

namespace quillon {
namespace {

// The NUL-terminated fields of `out`, one at a time.
class Fields {
 public:
  explicit Fields(std::string_view out) : out_(out) {}
  bool Next(std::string_view* field) {
    if (at_ >= out_.size()) return false;
    const std::size_t end = out_.find('\0', at_);
    const std::size_t stop = end == std::string_view::npos ? out_.size() : end;
    *field = out_.substr(at_, stop - at_);
    at_ = stop + 1;
    return true;
  }

 private:
  std::string_view out_;
  std::size_t at_ = 0;
};

std::optional<std::int64_t> ParseSeconds(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// `path` relative to the site folder, when it lies under `prefix`.
std::optional<std::string_view> UnderPrefix(std::string_view path,
                                            std::string_view prefix) {
  if (path.substr(0, prefix.size()) != prefix || path.size() == prefix.size()) {
    return std::nullopt;
  }
  return path.substr(prefix.size());
}

}  // namespace

std::optional<std::int64_t> GitDates::DateOf(const std::string& path) const {
  if (changed.count(path) != 0) return std::nullopt;
  const auto it = committed.find(path);
  if (it == committed.end()) return std::nullopt;
  return it->second;
}

GitPlace ParseGitPlace(std::string_view out) {
  // One answer a line; the prefix is written as it is, line feeds and all,
  // and followed by one line feed.
  GitPlace place;
  const std::size_t first = out.find('\n');
  if (first == std::string_view::npos) return place;
  const std::size_t second = out.find('\n', first + 1);
  if (second == std::string_view::npos) return place;
  place.in_work_tree = out.substr(0, first) == "true";
  place.shallow = out.substr(first + 1, second - first - 1) == "true";
  std::string_view prefix = out.substr(second + 1);
  if (!prefix.empty() && prefix.back() == '\n') prefix.remove_suffix(1);
  place.prefix = std::string(prefix);
  return place;
}

std::unordered_map<std::string, std::int64_t> ParseGitLog(
    std::string_view out, std::string_view prefix) {
  // Each commit is "\0DATE\0", then, when it names paths, "\n" and its
  // paths, each ending in "\0". A path is never empty, so an empty field is
  // always a commit's start; the "\n" belongs to the first path's field
  // alone (a path may itself begin with one).
  std::unordered_map<std::string, std::int64_t> dates;
  Fields fields(out);
  std::optional<std::int64_t> date;
  bool first_path = false;
  std::string_view field;
  while (fields.Next(&field)) {
    if (field.empty()) {
      if (!fields.Next(&field)) break;
      date = ParseSeconds(field);
      first_path = true;
      continue;
    }
    if (first_path && field.front() == '\n') field.remove_prefix(1);
    first_path = false;
    if (!date) continue;
    if (const auto path = UnderPrefix(field, prefix)) {
      dates.emplace(std::string(*path), *date);  // the newest stays
    }
  }
  return dates;
}

std::unordered_set<std::string> ParseGitStatus(std::string_view out,
                                               std::string_view prefix) {
  // "XY PATH\0", and for a rename or copy "XY NEW\0OLD\0".
  std::unordered_set<std::string> changed;
  Fields fields(out);
  std::string_view field;
  while (fields.Next(&field)) {
    if (field.size() < 4) continue;
    const bool two_paths = field[0] == 'R' || field[0] == 'C' ||
                           field[1] == 'R' || field[1] == 'C';
    if (const auto path = UnderPrefix(field.substr(3), prefix)) {
      changed.emplace(*path);
    }
    if (two_paths) {
      std::string_view old_path;
      if (!fields.Next(&old_path)) break;
      if (const auto path = UnderPrefix(old_path, prefix)) changed.emplace(*path);
    }
  }
  return changed;
}

GitDates ReadGitDates(const GitCommand& git) {
  GitDates dates;
  const std::optional<std::string> where =
      git({"rev-parse", "--is-inside-work-tree", "--is-shallow-repository",
           "--show-prefix"});
  const GitPlace place = where ? ParseGitPlace(*where) : GitPlace();
  if (!place.in_work_tree) {
    dates.problem = "the site folder is not in a git work tree, or git could "
                    "not be run";
    return dates;
  }
  if (place.shallow) {
    dates.problem = "the repository is a shallow clone, whose history does "
                    "not reach every file's last change";
    return dates;
  }
  // Signatures, and paths relative to the folder, that a user's settings may
  // ask of the log are turned off; the paths are those of the whole history's commits that
  // touched the folder, newest first.
  const std::optional<std::string> log =
      git({"-c", "log.showSignature=false", "-c", "diff.relative=false", "log",
           "--format=%x00%ct",
           "--name-only", "-z", "--no-renames", "--", "."});
  const std::optional<std::string> status =
      git({"--no-optional-locks", "status", "--porcelain", "-z",
           "--untracked-files=no", "--", "."});
  if (!log || !status) {
    dates.problem = "git could not read the history of the site folder";
    return dates;
  }
  dates.committed = ParseGitLog(*log, place.prefix);
  dates.changed = ParseGitStatus(*status, place.prefix);
  return dates;
}

}  // namespace quillon
