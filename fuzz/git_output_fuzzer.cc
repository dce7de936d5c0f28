// git's outputs as the git dates read them, on arbitrary bytes. Read as any
// of the outputs, under a prefix taken from the input's start: every path
// returned is non-empty and, with the prefix before it, is a whole field of
// the output (less the line feed or the status letters that may open one);
// every filter name is that of a filter.NAME.VARIABLE key. Then the input
// taken as the paths of some commits (any bytes but NUL, line feeds too),
// written as git writes them: each reader gives back exactly those paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/git_dates.h"

namespace {

std::vector<std::string_view> Split(std::string_view bytes) {
  std::vector<std::string_view> parts;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\0');
    parts.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return parts;
}

bool HasField(const std::vector<std::string_view>& fields,
              std::string_view wanted, std::size_t skipped) {
  for (const std::string_view field : fields) {
    if (field == wanted) return true;
    if (field.size() == wanted.size() + skipped &&
        field.substr(skipped) == wanted) {
      return true;
    }
  }
  return false;
}

std::string_view Under(std::string_view path, std::string_view prefix) {
  if (path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix) {
    return path.substr(prefix.size());
  }
  return {};
}

void CheckAnyOutput(std::string_view out, std::string_view prefix) {
  const std::vector<std::string_view> fields = Split(out);
  const std::string prefix_text(prefix);
  for (const auto& [path, date] : quillon::ParseGitLog(out, prefix)) {
    FUZZ_CHECK(!path.empty());
    FUZZ_CHECK(HasField(fields, prefix_text + path, 1));
    FUZZ_CHECK(date >= 0);
  }
  for (const std::string& path : quillon::ParseGitStatus(out, prefix)) {
    FUZZ_CHECK(!path.empty());
    FUZZ_CHECK(HasField(fields, prefix_text + path, 3));
  }
  const quillon::GitPlace place = quillon::ParseGitPlace(out);
  if (place.in_work_tree) {
    const std::string head =
        std::string("true\n") + (place.shallow ? "true\n" : "");
    FUZZ_CHECK(out.substr(0, head.size()) == head);
    FUZZ_CHECK(out.size() > place.prefix.size());
    const std::string_view end = out.substr(out.size() - place.prefix.size());
    const std::string_view end_lf =
        out.substr(out.size() - place.prefix.size() - 1);
    FUZZ_CHECK(end == place.prefix || end_lf == place.prefix + "\n");
  }
  std::unordered_set<std::string> names;
  for (const std::string& name : quillon::ParseFilterNames(out)) {
    FUZZ_CHECK(names.insert(name).second);
    FUZZ_CHECK(name.find('\n') == std::string::npos);
    bool found = false;
    for (const std::string_view field : fields) {
      const std::string_view key = field.substr(0, field.find('\n'));
      found =
          found || (key.substr(0, 8 + name.size()) == "filter." + name + "." &&
                    key.rfind('.') == 7 + name.size());
    }
    FUZZ_CHECK(found);
  }
}

// The input as a prefix, then paths; an empty part starts a new commit.
void CheckRoundTrip(std::string_view bytes) {
  const std::vector<std::string_view> parts = Split(bytes);
  if (parts.empty()) return;
  const std::string prefix(parts[0]);
  std::string log;
  std::string status;
  std::string config;
  std::unordered_map<std::string, std::int64_t> dates;
  std::unordered_set<std::string> changed;
  std::vector<std::string> names;
  std::unordered_set<std::string> seen_names;
  std::int64_t date = 1000000000;
  bool commit_has_paths = true;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || i == 1) {
      date -= 1;
      log += std::string(1, '\0') + std::to_string(date) + '\0';
      commit_has_paths = false;
      if (part.empty()) continue;
    }
    // Odd first bytes put the path under the prefix.
    const std::string path =
        (static_cast<unsigned char>(part[0]) & 1 ? prefix : "") +
        std::string(part);
    log += (commit_has_paths ? "" : "\n") + path + '\0';
    commit_has_paths = true;
    const std::string_view relative = Under(path, prefix);
    if (!relative.empty()) dates.emplace(relative, date);
    if (i % 3 == 0) {
      const std::string old_path = path + ".old";
      status += "R  " + path + '\0' + old_path + '\0';
      const std::string_view old_relative = Under(old_path, prefix);
      if (!old_relative.empty()) changed.emplace(old_relative);
    } else {
      status += " M " + path + '\0';
    }
    if (!relative.empty()) changed.emplace(relative);
    if (part.find('\n') == std::string_view::npos) {
      config += std::string("filter.") + std::string(part) + ".clean\nx";
      config += '\0';
      if (seen_names.insert(std::string(part)).second) {
        names.emplace_back(part);
      }
    }
  }
  FUZZ_CHECK(quillon::ParseGitLog(log, prefix) == dates);
  FUZZ_CHECK(quillon::ParseGitStatus(status, prefix) == changed);
  FUZZ_CHECK(quillon::ParseFilterNames(config) == names);
  const quillon::GitPlace place =
      quillon::ParseGitPlace("true\nfalse\n" + prefix + "\n");
  FUZZ_CHECK(place.in_work_tree && !place.shallow && place.prefix == prefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) {
    const std::size_t length = static_cast<unsigned char>(bytes[0]) % 8;
    const std::string_view rest = bytes.substr(1);
    const std::string_view prefix = rest.substr(0, length);
    CheckAnyOutput(rest.substr(prefix.size()), prefix);
  }
  CheckRoundTrip(bytes);
  return 0;
}
