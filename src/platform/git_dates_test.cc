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

TEST(GitDates, LogKeepsEveryLineFeedOfAPath) {
  // Only the line feed that git writes before a commit's first path goes;
  // a path's own line feeds stay, wherever they are.
  const std::string log =
      "\0" "200\0" "\n" "\nfirst.htm\0" "\nsecond.htm\0" "mid\ndle.htm\0"
      "end.htm\n\0"
      "\0" "100\0" "\n" "plain.htm\0" "\n\nthird.htm\0"s;
  EXPECT_EQ((std::map<std::string, std::int64_t>{{"\nfirst.htm", 200},
                                                 {"\nsecond.htm", 200},
                                                 {"mid\ndle.htm", 200},
                                                 {"end.htm\n", 200},
                                                 {"plain.htm", 100},
                                                 {"\n\nthird.htm", 100}}),
            Sorted(ParseGitLog(log, "")));
  // A site folder whose path holds line feeds, at its start too.
  const std::string in_folder =
      "\0" "300\0" "\n" "\nsi\nte/\na.htm\0" "\nsi\nte/b.htm\0" "si\nte/c\0"s;
  EXPECT_EQ((std::map<std::string, std::int64_t>{{"\na.htm", 300},
                                                 {"b.htm", 300}}),
            Sorted(ParseGitLog(in_folder, "\nsi\nte/")));
}

TEST(GitDates, StatusNamesChangedFilesAndBothSidesOfARename) {
  const std::string status =
      " M site/a.htm\0" "M  top.txt\0" "R  site/new.htm\0" "site/old.htm\0"
      "D  site/gone.htm\0" "?? site/untracked.htm\0" "x\0"
      "A  site/\nnew.htm\0" " M si\nte/x.htm\0"s;
  EXPECT_EQ((std::unordered_set<std::string>{"a.htm", "new.htm", "old.htm",
                                             "gone.htm", "untracked.htm",
                                             "\nnew.htm"}),
            ParseGitStatus(status, "site/"));
  EXPECT_EQ((std::unordered_set<std::string>{"x.htm"}),
            ParseGitStatus(status, "si\nte/"));
}

TEST(GitDates, PlaceTakesThePrefixUpToTheLastLineFeed) {
  struct Case {
    std::string out;
    bool in_work_tree;
    bool shallow;
    std::string prefix;
  } cases[] = {
      {"true\nfalse\nsite/\n", true, false, "site/"},
      {"true\nfalse\n\n", true, false, ""},
      {"true\nfalse\n", true, false, ""},
      {"true\nfalse\nsi\nte/\n", true, false, "si\nte/"},
      {"true\nfalse\n\nsite/\n", true, false, "\nsite/"},
      {"true\nfalse\nsite\n/\n", true, false, "site\n/"},
      {"true\nfalse\na/\n\n/\n", true, false, "a/\n\n/"},
      {"true\ntrue\nsite/\n", true, true, "site/"},
      {"false\nfalse\n\n", false, false, ""},
      {"false\n", false, false, ""},
      {"true\n", false, false, ""},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    const GitPlace place = ParseGitPlace(c.out);
    EXPECT_EQ(c.in_work_tree, place.in_work_tree) << c.out;
    if (!c.in_work_tree) continue;
    EXPECT_EQ(c.shallow, place.shallow) << c.out;
    EXPECT_EQ(c.prefix, place.prefix) << c.out;
  }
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

}  // namespace
}  // namespace quillon
