// A plain matcher for the patterns of --exclude, for tests and fuzzing: it
// follows the rules of exclude_pattern.h word for word by backtracking, so
// it takes exponential time on patterns of many stars. Use it on short
// inputs only.
#ifndef QUILLON_RUN_EXCLUDE_PATTERN_TESTING_H_
#define QUILLON_RUN_EXCLUDE_PATTERN_TESTING_H_

#include <string>
#include <string_view>

#include "text/case_table.h"

namespace quillon {

// Whether `pattern` matches all of `path`; nothing folded, no "/" rules.
inline bool ReferenceGlobMatches(std::string_view pattern,
                                 std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.substr(0, 3) == "**/") {
    const std::string_view rest = pattern.substr(3);
    if (ReferenceGlobMatches(rest, path)) return true;  // no folder at all
    for (std::size_t m = 0; m < path.size(); ++m) {
      if (path[m] == '/' && ReferenceGlobMatches(rest, path.substr(m + 1))) {
        return true;
      }
    }
    return false;
  }
  if (pattern.substr(0, 2) == "**") {
    for (std::size_t k = 0; k <= path.size(); ++k) {
      if (ReferenceGlobMatches(pattern.substr(2), path.substr(k))) return true;
    }
    return false;
  }
  if (pattern[0] == '*') {
    for (std::size_t k = 0;; ++k) {
      if (ReferenceGlobMatches(pattern.substr(1), path.substr(k))) return true;
      if (k == path.size() || path[k] == '/') return false;
    }
  }
  if (path.empty()) return false;
  const bool one = pattern[0] == '?' ? path[0] != '/' : path[0] == pattern[0];
  return one && ReferenceGlobMatches(pattern.substr(1), path.substr(1));
}

// Whether the --exclude pattern `pattern` (not empty) matches `path`.
inline bool ReferenceExcludeMatches(std::string_view pattern,
                                    std::string_view path) {
  const bool anchored = pattern.front() == '/';
  std::string glob = LowerCaseText(anchored ? pattern.substr(1) : pattern);
  if (!glob.empty() && glob.back() == '/') glob += "**";
  std::string subject = LowerCaseText(path);
  if (!anchored && glob.find('/') == std::string::npos) {
    subject = subject.substr(subject.rfind('/') + 1);  // npos + 1 is 0
  }
  return ReferenceGlobMatches(glob, subject);
}

}  // namespace quillon

#endif  // QUILLON_RUN_EXCLUDE_PATTERN_TESTING_H_
