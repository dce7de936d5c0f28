// git itself, run in temporary repositories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/git_dates.h"
#include "platform/temp_dir_testing.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

bool HaveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// Runs `script` with bash, the folder as $1; true when it succeeds.
bool Bash(const std::string& folder, const std::string& script) {
  const std::string file = folder + "/script.sh";
  Spit(file, "set -e\ncd \"$1\"\n" + script);
  return std::system(("bash '" + file + "' '" + folder + "'").c_str()) == 0;
}

GitDates DatesOf(const std::string& site) {
  return ReadGitDates([&](const std::vector<std::string>& args) {
    return RunGit(site, args);
  });
}

constexpr const char* kCommit =
    "g() { git -c user.name=t -c user.email=t@t -c protocol.file.allow=always "
    "\"$@\"; }\n";

TEST(GitDates, RealGitInATemporaryRepository) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q && mkdir -p site/Sub
    echo a >site/a.htm && echo b >site/Sub/B.htm && echo c >site/c.htm
    g add . && GIT_COMMITTER_DATE=@1704164645 g commit -qm one
    echo a2 >>site/a.htm
    g add . && GIT_COMMITTER_DATE=@1706843045 g commit -qm two
    echo c2 >>site/c.htm && echo u >site/u.htm
  )sh"));
  const GitDates dates = DatesOf(dir.path() + "/site");
  EXPECT_EQ("", dates.problem);
  EXPECT_EQ(1706843045, dates.DateOf("a.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("Sub/B.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("c.htm"));  // changed since
  EXPECT_EQ(std::nullopt, dates.DateOf("u.htm"));  // never committed
  EXPECT_NE("", DatesOf("/").problem);
}

TEST(GitDates, ReadsLineFeedsInEveryPath) {
  if (!HaveGit()) GTEST_SKIP() << "no git";
  ScopedTempDir dir;
  // A site folder with line feeds in its path inside the repository, at its
  // start too; pages whose names begin or end with one.
  ASSERT_TRUE(Bash(dir.path(), std::string(kCommit) + R"sh(
    git init -q && s=$'\nsi\nte'; mkdir -p "$s/sub"
    printf 1 >"$s/"$'\n'"one.htm"; printf 2 >"$s/two"$'\n'".htm"; printf 3 >"$s/plain.htm"
    printf 4 >"$s/sub/"$'\n\n'"four.htm"; printf 5 >"$s/"$'\n'"five.htm"
    printf 6 >"$s/"$'\n'"six.htm"
    g add . && GIT_COMMITTER_DATE=@1704164645 g commit -qm one
    printf x >>"$s/"$'\n'"five.htm" && g add . && GIT_COMMITTER_DATE=@1706843045 g commit -qm two
    printf y >>"$s/"$'\n'"six.htm"
  )sh"));
  const GitDates dates = DatesOf(dir.path() + "/\nsi\nte");
  EXPECT_EQ("", dates.problem);
  EXPECT_EQ(1704164645, dates.DateOf("\none.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("two\n.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("plain.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("sub/\n\nfour.htm"));
  EXPECT_EQ(1706843045, dates.DateOf("\nfive.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("\nsix.htm"));
  EXPECT_EQ(1u, dates.changed.size());
}

}  // namespace
}  // namespace quillon
