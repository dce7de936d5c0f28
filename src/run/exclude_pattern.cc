#include "run/exclude_pattern.h"

#include <vector>

#include "text/case_table.h"

namespace quillon {
namespace {

// Whether `pattern` matches all of `path`, both folded. A table of which
// pattern suffixes match which path suffixes, so that a pattern of many
// stars takes time in proportion to the product of the lengths, never more.
bool GlobMatches(std::string_view pattern, std::string_view path) {
  const std::size_t p = pattern.size();
  const std::size_t n = path.size();
  // next[j]: pattern from i + 1 on matches path from j on; row for i.
  std::vector<char> next(n + 1, 0), row(n + 1, 0);
  next[n] = 1;  // the empty pattern matches the empty path
  // Pattern positions are walked from the end; "**" and "**/" are read at
  // their first "*", so the positions inside them are skipped over.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < p;) {
    starts.push_back(i);
    if (pattern[i] == '*' && i + 1 < p && pattern[i + 1] == '*') {
      i += (i + 2 < p && pattern[i + 2] == '/') ? 3 : 2;
    } else {
      ++i;
    }
  }
  for (std::size_t k = starts.size(); k-- > 0;) {
    const std::size_t i = starts[k];
    const char c = pattern[i];
    const bool double_star = c == '*' && i + 1 < p && pattern[i + 1] == '*';
    const bool with_slash = double_star && i + 2 < p && pattern[i + 2] == '/';
    row[n] = 0;
    if (double_star) {
      // "**": any run, "/" included. "**/": any run that ends in "/", or none.
      for (std::size_t j = n + 1; j-- > 0;) {
        bool match = false;
        if (with_slash) {
          match = next[j] != 0;  // no folder at all
          // Some run path[j..m) ending in "/" then the rest from m.
          for (std::size_t m = j; m < n && !match; ++m) {
            match = path[m] == '/' && next[m + 1] != 0;
          }
        } else {
          match = next[j] != 0 || (j < n && row[j + 1] != 0);
        }
        row[j] = match ? 1 : 0;
      }
    } else if (c == '*') {
      for (std::size_t j = n + 1; j-- > 0;) {
        row[j] = (next[j] != 0 || (j < n && path[j] != '/' && row[j + 1] != 0))
                     ? 1 : 0;
      }
    } else {
      for (std::size_t j = 0; j < n; ++j) {
        const bool one = c == '?' ? path[j] != '/' : path[j] == c;
        row[j] = (one && next[j + 1] != 0) ? 1 : 0;
      }
    }
    next.swap(row);
  }
  return next[0] != 0;
}

}  // namespace

ExcludePattern::ExcludePattern(std::string_view pattern) {
  const bool anchored = !pattern.empty() && pattern.front() == '/';
  if (anchored) pattern.remove_prefix(1);
  pattern_ = LowerCaseText(pattern);
  if (!pattern_.empty() && pattern_.back() == '/') pattern_ += "**";
  last_component_ =
      !anchored && pattern_.find('/') == std::string::npos;
}

bool ExcludePattern::Matches(std::string_view path) const {
  const std::string folded = LowerCaseText(path);
  std::string_view subject = folded;
  if (last_component_) {
    const std::size_t slash = subject.rfind('/');
    if (slash != std::string_view::npos) subject.remove_prefix(slash + 1);
  }
  return GlobMatches(pattern_, subject);
}

ExcludeList::ExcludeList(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty()) patterns_.emplace_back(pattern);
  }
}

bool ExcludeList::Excludes(std::string_view path) const {
  for (const ExcludePattern& pattern : patterns_) {
    if (pattern.Matches(path)) return true;
  }
  return false;
}

}  // namespace quillon
