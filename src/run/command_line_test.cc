/*
 * Tests ParseCommandLine by running argument lists through it and checking the action chosen, the
 * fields set and the one-line error text, and checks that UsageText names every option. Joined
 * brackets each argument, so failure messages show empty and blank arguments plainly.
 */
#include "run/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace quillon {
namespace {

using Args = std::vector<std::string>;

std::string Joined(const Args& args) {
  std::string s;
  for (const std::string& a : args) s += "[" + a + "]";
  return s;
}

TEST(CommandLine, NoArgumentsRunsInTheCurrentFolder) {
  const CommandLine line = ParseCommandLine({});
  EXPECT_EQ(line.action, CommandLine::Action::kRun);
  EXPECT_EQ(line.site_dir, "");
  EXPECT_FALSE(line.check || line.quiet || line.all_pages);
  EXPECT_FALSE(line.base_url || line.report);
  EXPECT_EQ(line.lastmod, LastModSource::kFileTime);
}

// The fourth form also shows that a repeated --report keeps its last value, and that "s" after
// "--" is the folder.
TEST(CommandLine, OptionFormsAndPositions) {
  // Each of these reads as: site "s", --check, --report r.json, quiet.
  const Args forms[] = {
      {"s", "--check", "--report", "r.json", "-q"},
      {"--check", "--report=r.json", "--quiet", "s"},
      {"--report", "r.json", "s", "--quiet", "--check"},
      {"-q", "--check", "--report", "x", "--report=r.json", "--", "s"},
  };
  for (const Args& args : forms) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, CommandLine::Action::kRun) << Joined(args);
    EXPECT_EQ(line.site_dir, "s") << Joined(args);
    EXPECT_TRUE(line.check) << Joined(args);
    EXPECT_TRUE(line.quiet) << Joined(args);
    EXPECT_EQ(line.report.value_or(""), "r.json") << Joined(args);
  }
}

TEST(CommandLine, Values) {
  const CommandLine line = ParseCommandLine(
      {"--base-url", "https://example.org/docs", "--exclude", "drafts/**",
       "--exclude=404.html", "--lastmod=git", "--all-pages", "--report", "-",
       "--output-dir=out", "--", "--odd-folder"});
  ASSERT_EQ(line.action, CommandLine::Action::kRun) << line.error;
  EXPECT_EQ(line.base_url.value_or(""), "https://example.org/docs");
  EXPECT_EQ(line.excludes, (std::vector<std::string>{"drafts/**", "404.html"}));
  EXPECT_EQ(line.lastmod, LastModSource::kGit);
  EXPECT_TRUE(line.all_pages);
  EXPECT_EQ(line.report.value_or(""), "-");
  // After "--", an argument that looks like an option is taken as the folder.
  EXPECT_EQ(line.site_dir, "--odd-folder");
  EXPECT_EQ(line.output_dir.value_or(""), "out");
  EXPECT_FALSE(ParseCommandLine({"s"}).output_dir);
  EXPECT_EQ(ParseCommandLine({"--lastmod", "none"}).lastmod,
            LastModSource::kNone);
  // The last --lastmod counts.
  EXPECT_EQ(ParseCommandLine({"--lastmod", "git", "--lastmod=mtime"}).lastmod,
            LastModSource::kFileTime);
  // Blanks and tabs around the base address go, as from Quillon.ini.
  EXPECT_EQ(ParseCommandLine({"--base-url", " \tex.test \t"}).base_url,
            "ex.test");
  EXPECT_EQ(ParseCommandLine({}).wait_seconds, 60);
  EXPECT_EQ(ParseCommandLine({"--wait", "0"}).wait_seconds, 0);
  // 604800 is exactly 7 * 24 * 60 * 60, the largest wait accepted.
  EXPECT_EQ(ParseCommandLine({"--wait=604800"}).wait_seconds, 604800);
  // A lone "-" is a folder's name, and a value may begin with "-".
  EXPECT_EQ(ParseCommandLine({"-"}).site_dir, "-");
  EXPECT_EQ(ParseCommandLine({"--exclude", "-x.html"}).excludes,
            std::vector<std::string>{"-x.html"});
  // The link checks.
  const CommandLine checks =
      ParseCommandLine({"--check", "--ignore", "old/**", "--ignore=*.pdf",
                        "--no-fragments", "--format", "github"});
  EXPECT_EQ(checks.ignores, (std::vector<std::string>{"old/**", "*.pdf"}));
  EXPECT_FALSE(checks.fragments);
  EXPECT_TRUE(checks.github_format);
  EXPECT_TRUE(ParseCommandLine({}).fragments);
  EXPECT_FALSE(
      ParseCommandLine({"--format=github", "--format=text"}).github_format);
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_EQ(ParseCommandLine({"--help"}).action, CommandLine::Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"site", "-h"}).action,
            CommandLine::Action::kHelp);
  EXPECT_EQ(ParseCommandLine({"-V"}).action, CommandLine::Action::kVersion);
  EXPECT_EQ(ParseCommandLine({"--version"}).action,
            CommandLine::Action::kVersion);
}

// Every case must give kUsageError with a non-empty reason that holds no line break. The cases
// cover unknown names, "=" on flags and short options, missing or empty values, bad values, two
// folders, and an empty folder name.
TEST(CommandLine, UsageErrors) {
  const Args bad[] = {
      {"--bogus"},
      {"-x"},
      {"a", "b"},
      {"--check=yes"},
      {"-q=1"},
      {"--report"},
      {"--report="},
      {"--output-dir"},
      {"--output-dir="},
      {"--exclude", ""},
      {"--exclude="},
      {"--lastmod", "ctime"},
      {"--format", "json"},
      {"--format"},
      {"--ignore", ""},
      {"--no-fragments=1"},
      {"--base-url", ""},
      {"--base-url", "http://my site/"},
      {"--base-url", "http://example.org/{x}"},
      {"--base-url", "http://caf\xc3\xa9.org/"},
      {"--base-url"},
      {"--base-url", " \t "},
      {"--base-url", " http://a b/ "},
      {"--wait"},
      {"--wait", "-1"},
      {"--wait", "1.5"},
      {"--wait", " 5"},
      {"--wait", "604801"},
      {"--wait", "99999999999999999999"},
      {"--", "a", "b"},
      // An empty name names no folder (not the current one).
      {""},
      {"--check", "--", ""},
  };
  for (const Args& args : bad) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.action, CommandLine::Action::kUsageError) << Joined(args);
    EXPECT_FALSE(line.error.empty()) << Joined(args);
    EXPECT_EQ(line.error.find('\n'), std::string::npos) << Joined(args);
  }
}

// An argument that holds a line break used to be quoted as it was, so that
// the one-line reason of a usage error ran on to a second line.
TEST(CommandLine, AUsageErrorQuotesALineBreakOnItsOneLine) {
  // Each expected reason shows CR and LF as %0D and %0A. In the --base-url case, the LF is first
  // refused as a byte that no URL may hold.
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{"--bogus\nx"}, "unknown option: --bogus%0Ax"},
      {{"a", "b\r\nc"}, "more than one site folder: b%0D%0Ac"},
      {{"--lastmod", "git\n"},
       "the value of --lastmod must be mtime, git or none: git%0A"},
      {{"--base-url=x\ny"},
       "the value of --base-url holds a character that a URL cannot hold "
       "(write it percent-encoded): x%0Ay"},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.action, CommandLine::Action::kUsageError) << Joined(c.args);
    EXPECT_EQ(line.error, c.error) << Joined(c.args);
  }
}

// A plain substring search, so "--check" would also be found inside a longer option's name.
TEST(CommandLine, UsageNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* option :
       {"--base-url", "--check", "--report", "--all-pages", "--exclude",
        "--lastmod", "--wait", "--quiet", "--ignore", "--format",
        "--no-fragments", "--help", "--version", "Exit codes"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace quillon
