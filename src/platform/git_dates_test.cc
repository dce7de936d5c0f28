#include "platform/git_dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::string_literals;

std::map<std::string, std::int64_t> Sorted(
    const std::unordered_map<std::string, std::int64_t>& m) {
  return {m.begin(), m.end()};
}

TEST(GitDates, LogNewestFirstAndUnderTheSiteFolder) {
  // As `git log --format=%x00%ct --name-only -z` writes it: two commits,
  // the newest first, and a merge that names no file.
  const std::string log =
      "\0" "1706843045\0" "\n" "site/a.htm\0" "top.txt\0"
      "\0" "1706000000\0"
      "\0" "1704164645\0" "\n" "site/a.htm\0" "site/sub/b c.htm\0"
      "site/\n odd.htm\0" "sitemap.htm\0"s;
  EXPECT_EQ((std::map<std::string, std::int64_t>{{"a.htm", 1706843045},
                                                 {"sub/b c.htm", 1704164645},
                                                 {"\n odd.htm", 1704164645}}),
            Sorted(ParseGitLog(log, "site/")));
  EXPECT_EQ(5u, ParseGitLog(log, "").size());  // the site at the top
  EXPECT_TRUE(ParseGitLog("", "site/").empty());
  EXPECT_TRUE(ParseGitLog("\0"s, "").empty());
  EXPECT_TRUE(ParseGitLog("garbage", "").empty());  // no date before it
}

TEST(GitDates, StatusNamesChangedFilesAndBothSidesOfARename) {
  const std::string status =
      " M site/a.htm\0" "M  top.txt\0" "R  site/new.htm\0" "site/old.htm\0"
      "D  site/gone.htm\0" "?? site/untracked.htm\0" "x\0"s;
  EXPECT_EQ((std::unordered_set<std::string>{"a.htm", "new.htm", "old.htm",
                                             "gone.htm", "untracked.htm"}),
            ParseGitStatus(status, "site/"));
}

TEST(GitDates, ReadsTheFolderWithAFewCallsAndSaysWhyNot) {
  struct Case {
    const char* rev_parse;  // null: git fails
    const char* problem;    // empty: dates read
  } cases[] = {
      {"true\nfalse\nsite/\n", ""},
      {"true\nfalse\n\n", ""},
      {nullptr, "not in a git work tree"},
      {"false\n", "not in a git work tree"},
      {"true\ntrue\nsite/\n", "shallow clone"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> commands;
    const GitDates dates = ReadGitDates(
        [&](const std::vector<std::string>& args) -> std::optional<std::string> {
          std::string all;
          for (const std::string& a : args) all += a + " ";
          commands.push_back(all);
          if (args[0] == "rev-parse") {
            if (c.rev_parse == nullptr) return std::nullopt;
            return std::string(c.rev_parse);
          }
          if (all.find(" log ") != std::string::npos) {
            return "\0" "1700000000\0" "\n" "site/a.htm\0" "a.htm\0"s;
          }
          return " M site/b.htm\0"s;
        });
    const std::string problem = c.problem;
    if (problem.empty()) {
      EXPECT_EQ("", dates.problem);
      EXPECT_EQ(3u, commands.size());  // never one call per page
      EXPECT_EQ(1700000000, dates.DateOf("a.htm"));
      EXPECT_EQ(std::nullopt, dates.DateOf("b.htm"));
    } else {
      EXPECT_NE(std::string::npos, dates.problem.find(problem)) << dates.problem;
      EXPECT_TRUE(dates.committed.empty());
    }
  }
}

TEST(GitDates, AFileChangedSinceItsCommitHasNoDate) {
  GitDates dates;
  dates.committed = {{"a.htm", 1}, {"b.htm", 2}};
  dates.changed = {"b.htm", "c.htm"};
  EXPECT_EQ(1, dates.DateOf("a.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("b.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("c.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("A.htm"));  // paths as on disk
}

// The real git, when installed: a repository with two commits at known
// dates, one file changed since and one never committed.

}  // namespace
}  // namespace quillon
