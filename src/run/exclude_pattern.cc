#include "run/exclude_pattern.h"

#include <utility>

#include "text/case_table.h"

namespace quillon {

ExcludePattern::ExcludePattern(std::string_view pattern) {
  const bool anchored = !pattern.empty() && pattern.front() == '/';
  if (anchored) pattern.remove_prefix(1);
  std::string folded = LowerCaseText(pattern);
  if (!folded.empty() && folded.back() == '/') folded += "**";
  last_component_ = !anchored && folded.find('/') == std::string::npos;
  // "**" and "**/" are read at their first "*", from left to right: "***/"
  // is "**", then "*", then "/".
  const std::size_t p = folded.size();
  for (std::size_t i = 0; i < p;) {
    const char c = folded[i];
    if (c == '*' && i + 1 < p && folded[i + 1] == '*') {
      const bool folders = i + 2 < p && folded[i + 2] == '/';
      steps_.push_back(
          {folders ? StepKind::kFolders : StepKind::kDoubleStar, 0});
      i += folders ? 3 : 2;
      continue;
    }
    if (c == '*') {
      steps_.push_back({StepKind::kStar, 0});
    } else if (c == '?') {
      steps_.push_back({StepKind::kAnyByte, 0});
    } else {
      steps_.push_back({StepKind::kByte, c});
    }
    ++i;
  }
}

bool ExcludePattern::Matches(std::string_view path) const {
  std::vector<char> rows;
  return MatchesFolded(LowerCaseText(path), rows);
}

bool ExcludePattern::MatchesFolded(std::string_view folded_path,
                                   std::vector<char>& rows) const {
  std::string_view path = folded_path;
  if (last_component_) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  }
  // A table of which pattern suffixes match which path suffixes, one row per
  // step, walked from the last step to the first: next[j] says whether the
  // steps after the current one match path[j..n), row[j] the same with the
  // current step. Only the span [lo, hi] from the first to the last match of
  // `next` is kept (the rest is known to be no match), and a row is worked
  // out only where it can match: a byte step moves the span one to the left,
  // a star widens it leftwards. So a pattern of many stars takes time in
  // proportion to the product of the lengths at most, and one that fails on
  // the path's last bytes (most patterns on most paths) stops there. 10,000
  // patterns "**/NAME/**/print-*.html" on 800 paths of 80 bytes took 40 s of
  // CPU when "**/" looked at every later "/" for each j and every row was
  // filled whole, 4.4 s with whole rows, 0.44 s with spans.
  const std::size_t n = path.size();
  if (rows.size() < 2 * (n + 1)) rows.resize(2 * (n + 1));
  char* next = rows.data();
  char* row = next + n + 1;
  next[n] = 1;  // the empty pattern matches the empty path
  std::size_t lo = n, hi = n;
  const auto next_at = [&](std::size_t j) {
    return j >= lo && j <= hi && next[j] != 0;
  };
  for (std::size_t k = steps_.size(); k-- > 0;) {
    const Step step = steps_[k];
    // The span of this row's matches, found as it is filled in.
    bool any = false;
    std::size_t new_lo = 0, new_hi = 0;
    const auto put = [&](std::size_t j, bool match) {
      row[j] = match ? 1 : 0;
      if (!match) return;
      if (!any) new_hi = j;  // rows are filled from right to left
      any = true;
      new_lo = j;
    };
    switch (step.kind) {
      case StepKind::kByte:
      case StepKind::kAnyByte:
        // The byte at j, then the rest from j + 1.
        for (std::size_t j = hi; j-- > (lo == 0 ? 0 : lo - 1);) {
          const bool one = step.kind == StepKind::kAnyByte
                               ? path[j] != '/'
                               : path[j] == step.byte;
          put(j, one && next[j + 1] != 0);
        }
        break;
      case StepKind::kStar: {
        // No byte, or a byte but "/" and the star again from j + 1.
        bool after = false;
        for (std::size_t j = hi + 1; j-- > 0;) {
          after = next_at(j) || (after && path[j] != '/');
          put(j, after);
          if (!after && j < lo) break;  // no match further left
        }
        break;
      }
      case StepKind::kDoubleStar:
        // Any run: every start up to the last match of the rest.
        for (std::size_t j = hi + 1; j-- > 0;) put(j, true);
        break;
      case StepKind::kFolders: {
        // "**/": no folder at all, or any run that ends in "/" followed by
        // the rest; `later` says whether such a "/" stands at j or after.
        bool later = false;
        for (std::size_t j = hi + 1; j-- > 0;) {
          if (j < n && path[j] == '/' && next_at(j + 1)) later = true;
          put(j, next_at(j) || later);
        }
        break;
      }
    }
    if (!any) return false;  // and so would every row before this one
    std::swap(next, row);
    lo = new_lo;
    hi = new_hi;
  }
  return lo == 0;
}

ExcludeList::ExcludeList(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty()) patterns_.emplace_back(pattern);
  }
}

bool ExcludeList::Excludes(std::string_view path) const {
  if (patterns_.empty()) return false;
  // The path is folded once for all the patterns, and their tables share
  // one buffer.
  const std::string folded = LowerCaseText(path);
  std::vector<char> rows;
  for (const ExcludePattern& pattern : patterns_) {
    if (pattern.MatchesFolded(folded, rows)) return true;
  }
  return false;
}

}  // namespace quillon
