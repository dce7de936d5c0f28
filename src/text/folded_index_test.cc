#include "text/folded_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quillon {
namespace {

// The index keeps values; the strings are the caller's, here by value.
class FoldedIndexTest : public ::testing::Test {
 protected:
  std::uint32_t Add(const std::string& text, bool* inserted = nullptr) {
    strings_.push_back(text);
    return index_.FindOrInsert(text,
                               static_cast<std::uint32_t>(strings_.size() - 1),
                               text_of_, inserted);
  }
  std::int64_t Find(const std::string& text) const {
    return index_.Find(text, text_of_);
  }

  std::vector<std::string> strings_;
  FoldedIndex index_;
  std::function<std::string_view(std::uint32_t)> text_of_ =
      [this](std::uint32_t v) { return std::string_view(strings_[v]); };
};

TEST_F(FoldedIndexTest, TheFirstValueOfAFoldedFormStandsForItsGroup) {
  struct Row {
    const char* text;
    std::uint32_t group;  // the value of the first string of its folded form
  } rows[] = {
      {"Docs\\A.htm", 0},
      {"docs\\a.htm", 0},
      {"DOCS\\A.HTM", 0},
      {"docs\\b.htm", 3},
      {"\xC0\xE1.htm", 4},  // Windows-1251 letters fold
      {"\xE0\xC1.HTM", 4},
      {"caf\xC3\xA9.htm", 6},  // a UTF-8 sequence is left as it is
      {"CAF\xC3\xA9.HTM", 6},
      {"caf\xC3\x89.htm", 8},  // so its other case is another form
      {"", 9},
  };
  for (const Row& row : rows) {
    bool inserted = false;
    const std::uint32_t value = Add(row.text, &inserted);
    EXPECT_EQ(row.group, value) << row.text;
    EXPECT_EQ(row.group == strings_.size() - 1, inserted) << row.text;
  }
  EXPECT_EQ(3, Find("DOCS\\B.HTM"));
  EXPECT_EQ(-1, Find("docs\\c.htm"));
  EXPECT_EQ(9, Find(""));
}

TEST_F(FoldedIndexTest, GrowsWithoutLosingAGroupAndClears) {
  index_.Reserve(10);
  for (int i = 0; i < 20000; ++i) Add("Page" + std::to_string(i) + ".HTM");
  for (int i = 0; i < 20000; i += 333) {
    EXPECT_EQ(i, Find("page" + std::to_string(i) + ".htm")) << i;
  }
  index_.Clear();
  EXPECT_EQ(-1, Find("page0.htm"));
  EXPECT_EQ(-1, FoldedIndex().Find("x", text_of_));
}

}  // namespace
}  // namespace quillon
