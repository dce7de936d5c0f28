/*
 * Tests the pure parsers and ReadGitDates without a real git. The parsers get hand-built
 * NUL-separated git output. ReadGitDates is driven by FakeGit, which answers each argument list by
 * its command word and records the call. The shown call counts fix the order as rev-parse, log,
 * config, status. A failing or slow step ends the reading with a problem and no committed dates.
 * GitDates::DateOf returns the committed time only for paths not in `changed`.
 */
#include "platform/git_dates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::string_literals;

// Copies into an ordered map so that EXPECT_EQ compares, and prints on failure, in key order.
std::map<std::string, std::int64_t> Sorted(
    const std::unordered_map<std::string, std::int64_t>& m) {
  return {m.begin(), m.end()};
}

// Matches a whole argument only, so "filter.evil.clean=" must appear as exactly one element.
bool Has(const std::vector<std::string>& args, const std::string& word) {
  return std::find(args.begin(), args.end(), word) != args.end();
}

// a.htm is in both commits and keeps the first time seen, 1706843045, the newest. top.txt and
// sitemap.htm are dropped because neither begins with "site/". The merge at 1706000000 adds
// nothing.
TEST(GitDates, LogNewestFirstAndUnderTheSiteFolder) {
  // As `git log --format=%x00%ct --name-only -z` writes it: two commits,
  // the newest first, and a merge that names no file.
  const std::string log =
      "\0"
      "1706843045\0"
      "\n"
      "site/a.htm\0"
      "top.txt\0"
      "\0"
      "1706000000\0"
      "\0"
      "1704164645\0"
      "\n"
      "site/a.htm\0"
      "site/sub/b c.htm\0"
      "site/\n odd.htm\0"
      "sitemap.htm\0"s;
  EXPECT_EQ((std::map<std::string, std::int64_t>{{"a.htm", 1706843045},
                                                 {"sub/b c.htm", 1704164645},
                                                 {"\n odd.htm", 1704164645}}),
            Sorted(ParseGitLog(log, "site/")));
  // With no prefix every distinct path counts: site/a.htm, top.txt, site/sub/b c.htm, site/\n
  // odd.htm and sitemap.htm make 5.
  EXPECT_EQ(5u, ParseGitLog(log, "").size());  // the site at the top
  EXPECT_TRUE(ParseGitLog("", "site/").empty());
  EXPECT_TRUE(ParseGitLog("\0"s, "").empty());
  EXPECT_TRUE(ParseGitLog("garbage", "").empty());  // no date before it
}

TEST(GitDates, LogKeepsEveryLineFeedOfAPath) {
  // Only the line feed that git writes before a commit's first path goes;
  // a path's own line feeds stay, wherever they are.
  const std::string log =
      "\0"
      "200\0"
      "\n"
      "\nfirst.htm\0"
      "\nsecond.htm\0"
      "mid\ndle.htm\0"
      "end.htm\n\0"
      "\0"
      "100\0"
      "\n"
      "plain.htm\0"
      "\n\nthird.htm\0"s;
  EXPECT_EQ((std::map<std::string, std::int64_t>{{"\nfirst.htm", 200},
                                                 {"\nsecond.htm", 200},
                                                 {"mid\ndle.htm", 200},
                                                 {"end.htm\n", 200},
                                                 {"plain.htm", 100},
                                                 {"\n\nthird.htm", 100}}),
            Sorted(ParseGitLog(log, "")));
  // A site folder whose path holds line feeds, at its start too.
  const std::string in_folder =
      "\0"
      "300\0"
      "\n"
      "\nsi\nte/\na.htm\0"
      "\nsi\nte/b.htm\0"
      "si\nte/c\0"s;
  // "si\nte/c" lacks the leading line feed of the prefix, so it is not under the folder and is
  // left out.
  EXPECT_EQ(
      (std::map<std::string, std::int64_t>{{"\na.htm", 300}, {"b.htm", 300}}),
      Sorted(ParseGitLog(in_folder, "\nsi\nte/")));
}

// A rename record carries its second path as the next NUL-separated field, so both new.htm and
// old.htm count as changed.
TEST(GitDates, StatusNamesChangedFilesAndBothSidesOfARename) {
  const std::string status =
      " M site/a.htm\0"
      "M  top.txt\0"
      "R  site/new.htm\0"
      "site/old.htm\0"
      "D  site/gone.htm\0"
      "?? site/untracked.htm\0"
      "x\0"
      "A  site/\nnew.htm\0"
      " M si\nte/x.htm\0"s;
  EXPECT_EQ((std::unordered_set<std::string>{"a.htm", "new.htm", "old.htm",
                                             "gone.htm", "untracked.htm",
                                             "\nnew.htm"}),
            ParseGitStatus(status, "site/"));
  // The same records read with a prefix holding a line feed keep only " M si\nte/x.htm". The bare
  // "x" record gives no name under either prefix.
  EXPECT_EQ((std::unordered_set<std::string>{"x.htm"}),
            ParseGitStatus(status, "si\nte/"));
}

// The rev-parse output is read as lines: work tree, then shallow, then the prefix. The prefix runs
// to the last line feed, so line feeds inside it stay ("a/\n\n/"). "true\n" alone has no shallow
// line and counts as outside a work tree.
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
    // Shallow and prefix mean nothing outside a work tree, so only in_work_tree is checked there.
    if (!c.in_work_tree) continue;
    EXPECT_EQ(c.shallow, place.shallow) << c.out;
    EXPECT_EQ(c.prefix, place.prefix) << c.out;
  }
}

// Entries are key, line feed, value, NUL; a key with no value has no line feed. The name is what
// lies between "filter." and the last dot, so "a.b", "" and "a=b" are kept. "filter.x", "filters."
// and "user.filter" give none, and lfs is listed once.
TEST(GitDates, FilterNamesFromTheConfiguration) {
  const std::string config =
      "core.bare\nfalse\0"
      "filter.lfs.clean\ngit-lfs clean -- %f\0"
      "filter.lfs.process\ngit-lfs filter-process\0"
      "filter.a.b.smudge\ncat\0"
      "filter.Up Case.required\0"
      "filter.x\ny\0"
      "filters.no.clean\nz\0"
      "user.filter.clean\nw\0"
      "filter..clean\nv\0"
      "filter.a=b.clean\nmaybe\nlines\0"s;
  EXPECT_EQ((std::vector<std::string>{"lfs", "a.b", "Up Case", "", "a=b"}),
            ParseFilterNames(config));
  EXPECT_TRUE(ParseFilterNames("").empty());
}

// A git that answers each of the calls that ReadGitDates makes, and records
// them.
struct FakeGit {
  // Defaults to a work tree that is not shallow, with the site at "site/".
  std::optional<std::string> rev_parse = "true\nfalse\nsite/\n"s;
  // Names one filter, so the status call must carry overrides for "evil".
  std::string config = "filter.evil.clean\ntouch x\0"s;
  std::string slow;  // the command that goes past its time limit
  std::vector<std::vector<std::string>> calls;

  // The lambda holds `this`, so the FakeGit must outlive every call made through the command. A
  // command matching `slow` returns no output and a 200 ms timeout.
  GitCommand Command() {
    return [this](const std::vector<std::string>& args) -> GitReply {
      calls.push_back(args);
      for (const char* command : {"rev-parse", "log", "config", "status"}) {
        if (Has(args, command) && slow == command) {
          return {std::nullopt, std::chrono::milliseconds(200)};
        }
      }
      if (Has(args, "rev-parse")) return {rev_parse};
      // a.htm at the top is outside "site/". site/b.htm also shows up in the status reply, so it
      // ends with no date.
      if (Has(args, "log")) {
        return {
            "\0"
            "1700000000\0"
            "\n"
            "site/a.htm\0"
            "a.htm\0"
            "site/b.htm\0"s};
      }
      if (Has(args, "config")) return {config};
      // Any other command, here status, reports site/b.htm as modified.
      return {" M site/b.htm\0"s};
    };
  }
};

TEST(GitDates, ReadsTheFolderWithAFewCallsAndSaysWhyNot) {
  struct Case {
    std::optional<std::string> rev_parse;  // nullopt: git fails
    const char* problem;                   // empty: dates read
  } cases[] = {
      {"true\nfalse\nsite/\n", ""},
      {std::nullopt, "not in a git work tree"},
      {"false\n", "not in a git work tree"},
      {"true\ntrue\nsite/\n", "shallow clone"},
  };
  for (const auto& c : cases) {
    FakeGit git;
    git.rev_parse = c.rev_parse;
    const GitDates dates = ReadGitDates(git.Command());
    const std::string problem = c.problem;
    if (problem.empty()) {
      EXPECT_EQ("", dates.problem);
      // Four calls whatever the number of pages: rev-parse, log, config, status.
      EXPECT_EQ(4u, git.calls.size());  // never one call per page
      EXPECT_EQ(1700000000, dates.DateOf("a.htm"));
      EXPECT_EQ(std::nullopt, dates.DateOf("b.htm"));
    } else {
      EXPECT_NE(std::string::npos, dates.problem.find(problem))
          << dates.problem;
      EXPECT_TRUE(dates.committed.empty());
    }
  }
}

TEST(GitDates, EveryCallKeepsGitFromRunningWhatTheRepositoryNames) {
  FakeGit git;
  git.config =
      "filter.evil.clean\ntouch x\0"
      "filter.lfs.process\ny\0"
      "filter.q\"u o.t.smudge\nz\0"s;
  ASSERT_EQ("", ReadGitDates(git.Command()).problem);
  ASSERT_EQ(4u, git.calls.size());
  for (const std::vector<std::string>& args : git.calls) {
    for (const char* option :
         {"--no-pager", "--no-optional-locks", "core.fsmonitor=false",
          "core.hooksPath=/dev/null", "log.showSignature=false",
          "submodule.recurse=false"}) {
      EXPECT_TRUE(Has(args, option)) << option;
    }
    // Options before the command: git takes "-c" there only.
    const auto command = std::find_if(args.begin(), args.end(), [](auto& a) {
      return a == "rev-parse" || a == "log" || a == "config" || a == "status";
    });
    ASSERT_NE(args.end(), command);
    EXPECT_EQ(args.end(), std::find(command, args.end(), "-c"));
  }
  // Every configured filter, even one whose name holds a quote, a space or dots, gets its clean,
  // smudge and process emptied and required set to false.
  const std::vector<std::string>& status = git.calls[3];
  ASSERT_TRUE(Has(status, "status"));
  for (const char* name : {"evil", "lfs", "q\"u o.t"}) {
    for (const char* setting :
         {".clean=", ".smudge=", ".process=", ".required=false"}) {
      EXPECT_TRUE(Has(status, "filter."s + name + setting)) << name << setting;
    }
  }
  EXPECT_TRUE(Has(status, "--ignore-submodules=all"));
  // calls[1] is the log call, which must not run diff programs or textconv, nor detect renames.
  for (const char* option :
       {"--no-ext-diff", "--no-textconv", "--no-renames"}) {
    EXPECT_TRUE(Has(git.calls[1], option)) << option;
  }
}

// git splits a -c setting at its first "=", so a filter named "a=b" cannot be overridden; the
// reading stops with a problem.
TEST(GitDates, AFilterThatCannotBeTurnedOffStopsTheReading) {
  FakeGit git;
  git.config = "filter.a=b.clean\ntouch x\0"s;
  const GitDates dates = ReadGitDates(git.Command());
  EXPECT_NE(std::string::npos, dates.problem.find("filter")) << dates.problem;
  EXPECT_TRUE(dates.committed.empty());
  // Only rev-parse, log and config ran.
  EXPECT_EQ(3u, git.calls.size());  // git status never ran
}

TEST(GitDates, AGitTooSlowIsAskedNothingMore) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"rev-parse", 1}, {"log", 2}, {"config", 3}, {"status", 4}};
  // A timeout at the nth step leaves exactly n calls, and the problem names the 200 ms limit.
  for (const auto& [slow, calls] : cases) {
    FakeGit git;
    git.slow = slow;
    const GitDates dates = ReadGitDates(git.Command());
    EXPECT_EQ("git took longer than 200 milliseconds and was stopped",
              dates.problem)
        << slow;
    EXPECT_TRUE(dates.committed.empty()) << slow;
    EXPECT_EQ(calls, git.calls.size()) << slow;
  }
}

// `changed` overrides `committed`: b.htm has a date but no answer. A lookup is exact, so "A.htm"
// does not find "a.htm".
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
