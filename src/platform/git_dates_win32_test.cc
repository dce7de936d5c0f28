// git run through CreateProcess: missing, and when the machine has it.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/git_dates.h"

namespace quillon {
namespace {

TEST(GitDates, AGitThatCannotBeFoundGivesNothing) {
  std::wstring path(32767, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(L"PATH", path.data(),
                                            static_cast<DWORD>(path.size()));
  path.resize(n);
  ASSERT_TRUE(
      ::SetEnvironmentVariableW(L"PATH", L"C:\\quillon-no-such-folder"));
  const GitReply reply = RunGit(".", {"--version"});
  ::SetEnvironmentVariableW(L"PATH", n ? path.c_str() : nullptr);
  EXPECT_EQ(std::nullopt, reply.out);
  EXPECT_EQ(std::nullopt, reply.timed_out);
  // The whole reading of dates says why there are none.
  ::SetEnvironmentVariableW(L"PATH", L"C:\\quillon-no-such-folder");
  const GitDates dates = ReadGitDates(
      [](const std::vector<std::string>& args) { return RunGit(".", args); });
  ::SetEnvironmentVariableW(L"PATH", n ? path.c_str() : nullptr);
  EXPECT_NE("", dates.problem);
}

TEST(GitDates, ArgumentsReachGitUnchanged) {
  if (!RunGit(".", {"--version"}).out) GTEST_SKIP() << "no git";
  // git echoes an argument back: quotes, blanks and backslashes intact.
  const std::string odd = "a \"b\" c\\\\ d\\";
  const std::optional<std::string> out =
      RunGit(".", {"rev-parse", "--sq-quote", odd}).out;
  ASSERT_TRUE(out.has_value());
  EXPECT_NE(std::string::npos, out->find("b\"")) << *out;
  EXPECT_NE(std::string::npos, out->find("d\\'")) << *out;
}

}  // namespace
}  // namespace quillon
