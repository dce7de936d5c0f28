/*
 * Tests ExcludePattern three ways: against fixed cases for each rule, against the backtracking
 * matcher of exclude_pattern_testing.h on random short inputs, and through ExcludeList, which
 * folds a path once and shares one table buffer across its patterns.
 */
#include "run/exclude_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "run/exclude_pattern_testing.h"

namespace quillon {
namespace {

// Each case is one pattern, one path and the expected answer, grouped by the rule they exercise.
TEST(ExcludePattern, Matches) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {
      // Without "/": the last component, anywhere.
      {"404.html", "404.html", true},
      {"404.html", "docs/old/404.html", true},
      {"404.html", "docs/404.html.bak", false},
      {"*.php", "api/v1/run.php", true},
      {"print.html", "book/PRINT.HTML", true},  // letter case ignored
      {"PRINT.html", "book/print.html", true},
      {"p?.htm", "p1.htm", true},
      {"p?.htm", "p10.htm", false},
      {"drafts", "drafts/a.htm", false},  // a file's own name only
      // With "/": the whole path.
      {"drafts/**", "drafts/a.htm", true},
      {"drafts/**", "drafts/deep/er/a.htm", true},
      {"drafts/**", "old/drafts/a.htm", false},
      {"drafts/", "drafts/deep/a.htm", true},  // a folder and all in it
      {"docs/*.htm", "docs/a.htm", true},
      {"docs/*.htm", "docs/sub/a.htm", false},  // "*" stops at "/"
      {"docs/?/x.htm", "docs//x.htm", false},
      {"docs/?"
       "?/x.htm",
       "docs/ab/x.htm", true},
      {"**/print-*.html", "print-c.html", true},  // "**/" matches no folder
      {"**/print-*.html", "a/b/print-c.html", true},
      {"**/print-*.html", "a/b/reprint-c.html", false},
      {"a/**/b.htm", "a/b.htm", true},
      {"a/**/b.htm", "a/x/y/b.htm", true},
      {"a/**/b.htm", "ab.htm", false},
      {"d/a**b.htm", "d/a/x/b.htm", true},  // "**" alone: any run, "/" too
      {"d/a*b.htm", "d/a/x/b.htm", false},
      // A leading "/": from the root.
      {"/index.html", "index.html", true},
      {"/index.html", "docs/index.html", false},
      {"/docs/*", "docs/a.htm", true},
      {"docs/a.htm", "docs/a.htm", true},
      {"docs/a.htm", "x/docs/a.htm", false},
      // Bytes, UTF-8 names and stars in plenty.
      {"caf\xc3\xa9.html", "CAF\xc3\xa9.html", true},
      {"*\xc3\xa9*", "x/caf\xc3\xa9.html", true},
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"**", "any/path/at/all.htm", true},
      {"*", "", true},
      {"x", "", false},
      // "**/" over many folders, at any depth.
      {"**/**/**/x/**/y.htm", "a/b/c/x/d/e/y.htm", true},
      {"**/**/**/x/**/y.htm", "x/y.htm", true},
      {"**/**/**/x/**/y.htm", "a/b/c/x/d/e/z.htm", false},
      {"/**/", "a/b", true},
      {"***/a", "b/c/a", true},  // "**", then "*", then "/"
      {"***/a", "a", false},
  };
  // A new ExcludePattern is built for each case, so the constructor's parsing of steps is tested
  // along with the matching.
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, ExcludePattern(c.pattern).Matches(c.path))
        << c.pattern << " on " << c.path;
  }
}

// Random short patterns and paths, matched by the table and by the plain
// backtracking matcher of exclude_pattern_testing.h.
TEST(ExcludePattern, AgreesWithThePlainMatcher) {
  // A fixed seed makes every run draw the same inputs, so a failure repeats with the same pattern
  // and path.
  std::mt19937 random(20240501);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const char* const pattern_parts[] = {"a", "b",  "A",   "/",  "*",
                                       "?", "**", "**/", "ab", ".h"};
  const char path_bytes[] = {'a', 'b', 'B', '/', '/', '.', 'h'};
  const auto random_pattern = [&] {
    // One pattern in four begins with "/", which exercises the anchored rule; the rest take either
    // the last-component or the whole-path rule, depending on whether they hold a "/".
    std::string pattern = pick(4) == 0 ? "/" : "";
    // One to six parts, so a pattern is never empty, as the ExcludePattern constructor requires.
    for (std::size_t k = 1 + pick(6); k > 0; --k) {
      pattern += pattern_parts[pick(std::size(pattern_parts))];
    }
    return pattern;
  };
  const auto random_path = [&] {
    std::string path;
    // Paths of zero to nine bytes, the empty path included; short enough that the exponential
    // reference matcher stays fast.
    for (std::size_t k = pick(10); k > 0; --k) {
      path += path_bytes[pick(std::size(path_bytes))];
    }
    return path;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string pattern = random_pattern();
    const std::string path = random_path();
    ASSERT_EQ(ReferenceExcludeMatches(pattern, path),
              ExcludePattern(pattern).Matches(path))
        << pattern << " on " << path;
  }
  // A list reuses its tables from one pattern to the next.
  for (int round = 0; round < 2000; ++round) {
    // Three patterns for one path, so that later patterns run in a row buffer already written by
    // earlier ones. A match then depends on the span bounds and not on leftover cells.
    const std::vector<std::string> patterns = {
        random_pattern(), random_pattern(), random_pattern()};
    const std::string path = random_path();
    // The expected answer is whether any pattern matches under the reference matcher.
    bool any = false;
    for (const std::string& pattern : patterns) {
      any = any || ReferenceExcludeMatches(pattern, path);
    }
    ASSERT_EQ(any, ExcludeList(patterns).Excludes(path))
        << patterns[0] << " " << patterns[1] << " " << patterns[2] << " on "
        << path;
  }
}

// A default-built list is empty and excludes nothing; a list excludes a path when any one of its
// patterns matches it.
TEST(ExcludePattern, AListExcludesWhatAnyPatternMatches) {
  const ExcludeList none;
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.Excludes("a.htm"));
  const ExcludeList list({"404.html", "drafts/**"});
  EXPECT_FALSE(list.empty());
  EXPECT_TRUE(list.Excludes("x/404.html"));
  EXPECT_TRUE(list.Excludes("drafts/a.htm"));
  EXPECT_FALSE(list.Excludes("a.htm"));
}

}  // namespace
}  // namespace quillon
