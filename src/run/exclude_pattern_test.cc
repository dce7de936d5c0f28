#include "run/exclude_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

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
      {"docs/?" "?/x.htm", "docs/ab/x.htm", true},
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, ExcludePattern(c.pattern).Matches(c.path))
        << c.pattern << " on " << c.path;
  }
}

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
