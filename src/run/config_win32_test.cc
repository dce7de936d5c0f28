// The default base address from the program's path as Windows gives it.
#include <gtest/gtest.h>

#include <string>

#include "run/config.h"

namespace quillon {
namespace {

TEST(Config, DefaultBaseAddressFromTheProgramsFolder) {
  struct Case {
    std::string exe, base;
  } cases[] = {
      {"C:\\Work\\mysite\\quillon.exe", "http://mysite/"},
      {"C:\\Work\\my site\\quillon.exe", "http://my/"},
      {"C:\\Work\\mysite (old)\\quillon.exe", "http://mysite/"},
      {"\\\\server\\share\\mysite\\quillon.exe", "http://mysite/"},
      {"D:\\mysite\\quillon.exe", "http://mysite/"},
      // "/" is no separator; ":" is.
      {"C:\\Work/mysite\\quillon.exe", "http://Work/mysite/"},
      {"C:quillon.exe", "http://C/"},
      {"C:\\quillon.exe", "http://C:/"},
      {"", "http:///"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.base, DefaultBaseAddress(c.exe)) << c.exe;
  }
}

}  // namespace
}  // namespace quillon
