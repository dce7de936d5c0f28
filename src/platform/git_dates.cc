#include "platform/git_dates.h"

#include "text/byte_string.h"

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

// Settings given to every git call, above anything a configuration file
// says, so that git runs no program that the repository names and answers
// the same whatever the user's settings: no fsmonitor hook (git would ask it
// on every reading of the index), no index written back (which would call a
// hook) and no hooks anyway, no pager, no signature checks (a gpg program),
// no submodules, no rename following or paths made relative by the log.
const std::vector<std::string>& SafeOptions() {
  static const std::vector<std::string> options = {
      "--no-pager", "--no-optional-locks",      "-c", "core.fsmonitor=false",
      "-c",         "core.hooksPath=/dev/null", "-c", "log.showSignature=false",
      "-c",         "log.follow=false",         "-c", "diff.relative=false",
      "-c",         "submodule.recurse=false",
  };
  return options;
}

std::vector<std::string> Command(std::initializer_list<std::string> args) {
  std::vector<std::string> command = SafeOptions();
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// "30 seconds", "200 milliseconds".
std::string DurationText(std::chrono::milliseconds limit) {
  const std::int64_t ms = limit.count();
  if (ms % 1000 != 0) return DecimalText(ms) + " milliseconds";
  return DecimalText(ms / 1000) + (ms == 1000 ? " second" : " seconds");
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
    if (field.size() < 4 || field[2] != ' ' || field[0] == '#') continue;
    const bool two_paths = field[0] == 'R' || field[0] == 'C' ||
                           field[1] == 'R' || field[1] == 'C';
    if (const auto path = UnderPrefix(field.substr(3), prefix)) {
      changed.emplace(*path);
    }
    if (two_paths) {
      std::string_view old_path;
      if (!fields.Next(&old_path)) break;
      if (const auto path = UnderPrefix(old_path, prefix))
        changed.emplace(*path);
    }
  }
  return changed;
}

std::vector<std::string> ParseFilterNames(std::string_view out) {
  // "KEY\nVALUE\0", or "KEY\0" for a key without a value. The section and
  // the variable are written in lower case, the name between them as it is:
  // it may hold dots, but no line feed.
  std::vector<std::string> names;
  std::unordered_set<std::string_view> seen;
  Fields fields(out);
  std::string_view field;
  constexpr std::string_view kSection = "filter.";
  while (fields.Next(&field)) {
    const std::string_view key = field.substr(0, field.find('\n'));
    if (key.substr(0, kSection.size()) != kSection) continue;
    const std::size_t last_dot = key.rfind('.');
    if (last_dot < kSection.size()) continue;  // "filter.x": no name
    const std::string_view name =
        key.substr(kSection.size(), last_dot - kSection.size());
    if (seen.insert(name).second) names.emplace_back(name);
  }
  return names;
}

GitDates ReadGitDates(const GitCommand& git) {
  GitDates dates;
  // Once git has been too slow, it is asked nothing more.
  const auto ask = [&](const std::vector<std::string>& args) {
    GitReply reply = git(args);
    if (reply.timed_out) {
      dates.problem = "git took longer than " + DurationText(*reply.timed_out) +
                      " and was stopped";
    }
    return reply.out;
  };
  const std::optional<std::string> where =
      ask(Command({"rev-parse", "--is-inside-work-tree",
                   "--is-shallow-repository", "--show-prefix"}));
  if (!dates.problem.empty()) return dates;
  const GitPlace place = where ? ParseGitPlace(*where) : GitPlace();
  if (!place.in_work_tree) {
    dates.problem =
        "the site folder is not in a git work tree, or git could "
        "not be run";
    return dates;
  }
  if (place.shallow) {
    dates.problem =
        "the repository is a shallow clone, whose history does "
        "not reach every file's last change";
    return dates;
  }
  // The paths of the whole history's commits that touched the folder,
  // newest first. Names only: no content is compared, so no diff program
  // or text conversion has anything to do.
  const std::optional<std::string> log = ask(Command(
      {"log", "--format=%x00%ct", "--name-only", "-z", "--no-renames",
       "--no-ext-diff", "--no-textconv", "--no-show-signature", "--", "."}));
  if (!dates.problem.empty()) return dates;
  // Finding files changed since their commit compares the contents of
  // those whose file times changed, or are too close to the index's own to
  // decide by, and that content goes through the filter its attributes name.
  // Every filter that the configuration knows is emptied for that call: a
  // file that only a filter would show unchanged counts as changed, and
  // keeps its file time.
  const std::optional<std::string> config =
      log ? ask(Command({"config", "-z", "--list"})) : std::nullopt;
  if (!dates.problem.empty()) return dates;
  if (!log || !config) {
    dates.problem = "git could not read the history of the site folder";
    return dates;
  }
  std::vector<std::string> status_args = SafeOptions();
  for (const std::string& name : ParseFilterNames(*config)) {
    // "-c" takes the key up to the first "=": such a name cannot be given.
    if (name.find('=') != std::string::npos) {
      dates.problem =
          "git's configuration names a filter that cannot be "
          "turned off";
      return dates;
    }
    for (const char* setting :
         {".clean=", ".smudge=", ".process=", ".required=false"}) {
      status_args.insert(status_args.end(), {"-c", "filter." + name + setting});
    }
  }
  status_args.insert(status_args.end(),
                     {"status", "--porcelain", "-z", "--untracked-files=no",
                      "--ignore-submodules=all", "--no-renames", "--", "."});
  const std::optional<std::string> status = ask(status_args);
  if (!dates.problem.empty()) return dates;
  if (!status) {
    dates.problem = "git could not read the history of the site folder";
    return dates;
  }
  dates.committed = ParseGitLog(*log, place.prefix);
  dates.changed = ParseGitStatus(*status, place.prefix);
  return dates;
}

}  // namespace quillon
