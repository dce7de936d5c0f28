#include "text/arena.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillon {
namespace {

// Lengths on both sides of where the stored length takes a second and a
// third byte, and strings larger than a block.
TEST(Arena, EveryStringComesBackWholeAndStaysWhereItIs) {
  const std::size_t sizes[] = {0,     1,     127,   128,       200,
                               16383, 16384, 70000, 300 * 1024};
  Arena arena;
  std::vector<std::string> strings;
  std::vector<StoredString> stored;
  std::vector<std::string_view> views;
  for (int round = 0; round < 50; ++round) {
    for (const std::size_t size : sizes) {
      std::string s(size, '\0');
      for (std::size_t i = 0; i < size; ++i) {
        s[i] = static_cast<char>(
            (i * 31 + size + static_cast<std::size_t>(round)) & 0xFF);
      }
      strings.push_back(s);
      stored.push_back(arena.StoreString(s));
      views.push_back(arena.Store(s));
    }
  }
  // Nothing moved while the arena grew.
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(strings[i], stored[i].view()) << i;
    EXPECT_EQ(strings[i], views[i]) << i;
  }
}

TEST(Arena, AMovedArenaKeepsItsStringsAndClearEmptiesIt) {
  Arena arena;
  const StoredString a = arena.StoreString("docs\\a.htm");
  const std::string_view b = arena.Store("caf\xc3\xa9 \xff");
  Arena moved(std::move(arena));
  EXPECT_EQ("docs\\a.htm", a.view());
  EXPECT_EQ("caf\xc3\xa9 \xff", b);
  // The arena moved from starts anew, and its strings are its own.
  const StoredString c = arena.StoreString("c.htm");
  moved.Clear();
  EXPECT_EQ("c.htm", c.view());
  EXPECT_EQ("", StoredString().view());
  EXPECT_EQ(nullptr, StoredString().address());
  EXPECT_EQ("", arena.StoreString("").view());
}

}  // namespace
}  // namespace quillon
