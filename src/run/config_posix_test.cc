// The default base address from the program's path as Linux gives it.
#include <gtest/gtest.h>

#include <string>

#include "run/config.h"

namespace quillon {
namespace {

TEST(Config, DefaultBaseAddressFromTheProgramsFolder) {
  struct Case {
    std::string exe, base;
  } cases[] = {
      {"/home/ann/mysite/quillon", "http://mysite/"},
      {"/opt/my site/quillon", "http://my/"},
      {"/work/mysite (old)/quillon", "http://mysite/"},
      {"/quillon", "http:///"},
      {"", "http:///"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.base, DefaultBaseAddress(c.exe)) << c.exe;
  }
}

}  // namespace
}  // namespace quillon
