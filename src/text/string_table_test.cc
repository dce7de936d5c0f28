/*
 * Checks the string table's behaviour. Ids are handed out densely in order first seen, and strings
 * are equal only when their bytes match exactly, including empty strings and embedded NULs. Every
 * string is kept through many rounds of growth. A table stays readable after StopAdding, and a
 * later Intern indexes it again. InternStored keeps another table's storage and treats it as the
 * same string as a copied one with equal bytes.
 */
#include "text/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

TEST(StringTable, GivesDenseIdsInOrderFirstSeen) {
  StringTable table;
  bool added = false;
  EXPECT_EQ(0u, table.Intern("b", &added));
  EXPECT_TRUE(added);
  EXPECT_EQ(1u, table.Intern("", &added));
  EXPECT_EQ(0u, table.Intern("b", &added));
  EXPECT_FALSE(added);
  EXPECT_EQ(2u, table.Intern("B"));  // exact bytes
  // The length is given explicitly so that the NUL counts as a byte of the string, making it
  // differ from "a".
  EXPECT_EQ(3u, table.Intern(std::string("a\0b", 3)));
  EXPECT_EQ(std::string("a\0b", 3), table.Get(3));
  EXPECT_EQ("", table.Get(1));
  EXPECT_EQ(2, table.Find("B"));
  EXPECT_EQ(-1, table.Find("a"));
}

TEST(StringTable, KeepsEveryStringThroughGrowth) {
  StringTable table;
  // 100000 strings force the table to double many times from its first 64 slots.
  for (int i = 0; i < 100000; ++i)
    table.Intern("docs\\page" + std::to_string(i));
  EXPECT_EQ(100000u, table.size());
  for (int i = 0; i < 100000; i += 997) {
    EXPECT_EQ(i, table.Find("docs\\page" + std::to_string(i)));
    EXPECT_EQ("docs\\page" + std::to_string(i), table.Get(i));
  }
}

TEST(StringTable, ATableOnlyReadFromKeepsItsStrings) {
  StringTable table;
  for (int i = 0; i < 1000; ++i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'p');
    table.Intern(name);
  }
  table.StopAdding();
  EXPECT_EQ("p999", table.Get(999));
  // After StopAdding there are no slots, so this lookup scans the strings one by one.
  EXPECT_EQ(500, table.Find("p500"));
  EXPECT_EQ(-1, table.Find("q"));
  // Adding again makes the index anew.
  EXPECT_EQ(1000u, table.Intern("q"));
  EXPECT_EQ(7u, table.Intern("p7"));
  EXPECT_EQ(1000, table.Find("q"));
}

TEST(StringTable, KeepsAStringStoredElsewhereWithoutACopy) {
  StringTable owner;
  const StoredString stored = owner.Stored(owner.Intern("docs\\a.htm"));
  StringTable table;
  table.Intern("b.htm");
  bool added = false;
  EXPECT_EQ(
      1u, table.InternStored(stored, StringTable::Hash("docs\\a.htm"), &added));
  EXPECT_TRUE(added);
  // The same address shows the table kept the other table's storage instead of copying it.
  EXPECT_EQ(stored.address(), table.Stored(1).address());
  // The same text is the same string, however it comes.
  EXPECT_EQ(1u, table.Intern("docs\\a.htm", &added));
  EXPECT_FALSE(added);
  // A string from another table that is equal byte for byte finds the existing id, so nothing new
  // is stored.
  EXPECT_EQ(0u, table.InternStored(owner.Stored(owner.Intern("b.htm")),
                                   StringTable::Hash("b.htm"), &added));
  EXPECT_FALSE(added);
  EXPECT_EQ(1, table.Find("docs\\a.htm"));
}

}  // namespace
}  // namespace quillon
