/*
 * Checks that comment, blank and one-field lines give no rule but still count as lines, and that
 * CR and tab count as blanks.
 */
#include "run/redirects_file.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(RedirectsFile, RulesAndTheirLines) {
  const std::vector<RedirectRule> rules = ParseRedirectRules(
      "# moved pages\n"
      "/old.html   /new.html 301\r\n"
      "\n"
      "  /blog/*\t/posts/:splat  302!\n"
      "/lonely\n"
      "   # an indented comment\n"
      "/docs/ https://docs.example.org/");
  ASSERT_EQ(3u, rules.size());
  EXPECT_EQ(2u, rules[0].line);
  EXPECT_EQ("/old.html", rules[0].from);
  EXPECT_EQ("/new.html", rules[0].to);
  EXPECT_EQ(4u, rules[1].line);
  EXPECT_EQ("/blog/*", rules[1].from);
  EXPECT_EQ("/posts/:splat", rules[1].to);
  EXPECT_EQ(7u, rules[2].line);
  EXPECT_EQ("https://docs.example.org/", rules[2].to);
  EXPECT_TRUE(ParseRedirectRules("").empty());
}

}  // namespace
}  // namespace quillon
