// git itself, run in a temporary repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/git_dates.h"

namespace quillon {
namespace {

TEST(GitDates, RealGitInATemporaryRepository) {
  if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git";
  char folder[] = "/tmp/quillon-git-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(folder));
  const std::string dir = folder;
  // The repository is the test's own, even where the variables of a git
  // hook or of `git rebase --exec` point git at another one.
  const std::string script =
      "unset $(git rev-parse --local-env-vars) && cd " + dir +
      " && git init -q && mkdir -p site/Sub && "
      "echo a >site/a.htm && echo b >site/Sub/B.htm && echo c >site/c.htm && "
      "git add . && GIT_COMMITTER_DATE=@1704164645 git -c user.name=t "
      "-c user.email=t@t commit -qm one && echo a2 >>site/a.htm && "
      "git add . && GIT_COMMITTER_DATE=@1706843045 git -c user.name=t "
      "-c user.email=t@t commit -qm two && echo c2 >>site/c.htm && "
      "echo u >site/u.htm";
  ASSERT_EQ(0, std::system(script.c_str()));
  const GitDates dates = ReadGitDates(
      [&](const std::vector<std::string>& args) { return RunGit(dir + "/site", args); });
  EXPECT_EQ("", dates.problem);
  EXPECT_EQ(1706843045, dates.DateOf("a.htm"));
  EXPECT_EQ(1704164645, dates.DateOf("Sub/B.htm"));
  EXPECT_EQ(std::nullopt, dates.DateOf("c.htm"));  // changed since
  EXPECT_EQ(std::nullopt, dates.DateOf("u.htm"));  // never committed
  const GitDates none = ReadGitDates(
      [](const std::vector<std::string>& args) { return RunGit("/", args); });
  EXPECT_NE("", none.problem);
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace quillon
