// The patterns of --exclude: which pages found get no url entry.
//
// A pattern is matched against a page's path relative to the site folder,
// "/" separators, spelled as on disk, letter case ignored (the case fold of
// the lists). "*" matches any run of bytes but "/", "?" one byte but "/",
// "**" any run including "/", and "**/" also matches no folder at all
// ("**/print-*.html" matches print-c.html at the root). A pattern that begins
// with "/" is matched from the root; a pattern without "/" matches the last
// component anywhere ("404.html"); other patterns match the whole path
// ("drafts/**"). A pattern that ends in "/" names a folder and everything in
// it ("drafts/" is "drafts/**").
//
// Matching one pattern against one path takes time in proportion to the
// pattern's length times the path's length at most, whatever the stars.
#ifndef QUILLON_RUN_EXCLUDE_PATTERN_H_
#define QUILLON_RUN_EXCLUDE_PATTERN_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class ExcludePattern {
 public:
  // REQUIRES: `pattern` is not empty.
  explicit ExcludePattern(std::string_view pattern);

  // True when the pattern matches `path` ("/" separators). Cannot fail.
  bool Matches(std::string_view path) const;

  // As Matches, for a path already folded (LowerCaseText); `rows` is scratch
  // that may be reused from one call to the next.
  bool MatchesFolded(std::string_view folded_path,
                     std::vector<char>& rows) const;

 private:
  // The pattern read once into steps: a byte, "?", "*", "**" or "**/".
  enum class StepKind : char { kByte, kAnyByte, kStar, kDoubleStar, kFolders };
  struct Step {
    StepKind kind;
    char byte;  // for kByte, folded
  };
  std::vector<Step> steps_;
  bool last_component_ = false;
};

// The patterns of a run.
class ExcludeList {
 public:
  ExcludeList() = default;
  explicit ExcludeList(const std::vector<std::string>& patterns);

  bool empty() const { return patterns_.empty(); }
  // True when some pattern matches `path` ("/" separators, as on disk). The
  // link report asks this too: an excluded page is no orphan.
  bool Excludes(std::string_view path) const;

 private:
  std::vector<ExcludePattern> patterns_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_EXCLUDE_PATTERN_H_
