#include "crawl/link_table.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Links equal under the case fold share a key; a table that stopped adding
// still gives texts and keys, and a link added afterwards joins the group
// it would have joined before.
TEST(LinkTable, KeysGroupFoldedFormsAlsoAfterStopping) {
  LinkTable links;
  const std::uint32_t a = links.Intern("http://h/A");
  const std::uint32_t b = links.Intern("http://h/b");
  EXPECT_EQ(links.Key(a), links.Key(links.Intern("http://h/a")));
  EXPECT_EQ(a, links.Intern("http://h/A"));
  links.StopAdding();
  EXPECT_EQ("http://h/b", links.Text(b));
  EXPECT_EQ(a, links.Intern("http://h/A"));
  const std::uint32_t b_upper = links.Intern("HTTP://H/B");
  EXPECT_EQ(links.Key(b), links.Key(b_upper));
  EXPECT_EQ(2u, links.key_count());
  const std::uint32_t c = links.Intern("http://h/c");
  EXPECT_EQ(2u, links.Key(c));
  EXPECT_EQ(3u, links.key_count());
}

}  // namespace
}  // namespace quillon
