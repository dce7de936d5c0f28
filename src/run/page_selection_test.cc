#include "run/page_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "text/string_list.h"

namespace quillon {
namespace {

// A page as the walk tells it.
struct Page {
  const char* entry;      // as the crawl lists it
  const char* canonical;  // the path its canonical link names, or null
  bool noindex = false;
  bool redirect = false;
  bool through_folder = false;
  std::string alternates = {};
};

class PageSelectionTest : public ::testing::Test {
 protected:
  // Tells `records` of `pages`, whose files are on the site, and selects.
  void Select(const std::vector<Page>& pages, SelectionRules rules = {}) {
    for (const Page& page : pages) {
      std::string file = page.entry;
      for (char& c : file) c = c == '\\' ? '/' : c;
      fs_.AddFile(file, "");
      files_.push_back(file);
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const Page& page = pages[i];
      entries_.Add(page.entry);
      EnteredPage entered;
      entered.entry = page.entry;
      entered.file = files_[i];
      if (page.canonical != nullptr) entered.canonical = page.canonical;
      entered.noindex = page.noindex;
      entered.redirect = page.redirect;
      entered.through_folder = page.through_folder;
      entered.alternates = page.alternates;
      records_.PageEntered(entered);
    }
    SelectPages(site_, records_, rules);
  }
  FakeFileSystem fs_;
  SiteFolder site_{fs_};
  ByteOrderCollation collation_;
  StringList entries_{collation_};
  PageRecords records_{entries_};
  std::vector<std::string> files_;
};

// A page loses its entry to the page its canonical link names only when the
// chain of canonical links from it ends at a page that gets one.
TEST_F(PageSelectionTest, CanonicalChains) {
  fs_.AddFile("unreached.htm", "");
  fs_.AddFile("notes.txt", "");
  const std::vector<Page> pages = {
      {"index.htm", nullptr},
      // a -> b -> c lists c alone.
      {"a.htm", "b.htm"},
      {"b.htm", "C.htm"},
      {"c.htm", "c.htm"},
      // A cycle, and a chain that runs into it: every page keeps its entry.
      {"d.htm", "e.htm"},
      {"e.htm", "d.htm"},
      {"f.htm", "d.htm"},
      // Chains that end at a page without an entry.
      {"g.htm", "noindex.htm"},
      {"noindex.htm", nullptr, /*noindex=*/true},
      {"h.htm", "i.htm"},
      {"i.htm", "redirect.htm"},
      {"redirect.htm", nullptr, false, /*redirect=*/true},
      {"j.htm", "unreached.htm"},
      {"k.htm", "drafts\\x.htm"},
      {"drafts\\x.htm", nullptr},
      // Links that change nothing: the page ends its own chain.
      {"l.htm", "missing.htm"},
      {"m.htm", "notes.txt"},
      {"n.htm", "l.htm"},  // lost to l, which keeps its entry
      // The start page, by the site folder.
      {"o.htm", ""},
  };
  SelectionRules rules;
  rules.excludes = ExcludeList({"drafts/"});
  Select(pages, std::move(rules));
  const Omission kept = Omission::kNone, canonical = Omission::kCanonical;
  const std::vector<Omission> expected = {
      kept,     canonical, canonical,           kept, kept, kept,
      kept,     kept,      Omission::kNoindex,  kept, kept, Omission::kRedirect,
      kept,     kept,      Omission::kExcluded, kept, kept, canonical,
      canonical};
  ASSERT_EQ(expected.size(), records_.size());
  for (std::size_t i = 0; i < records_.size(); ++i) {
    EXPECT_EQ(expected[i], records_.GetOmission(i)) << pages[i].entry;
  }
}

// With every page asked for, canonical links leave nothing out, and a
// redirect page gets its entry too.
TEST_F(PageSelectionTest, AllPagesKeepsEveryPageButTheExcluded) {
  SelectionRules rules;
  rules.all_pages = true;
  rules.excludes = ExcludeList({"x.htm"});
  Select({{"index.htm", nullptr},
          {"a.htm", "b.htm"},
          {"b.htm", nullptr, true, true},
          {"x.htm", nullptr}},
         std::move(rules));
  EXPECT_EQ(Omission::kNone, records_.GetOmission(1));
  EXPECT_EQ(Omission::kNone, records_.GetOmission(2));
  EXPECT_EQ(Omission::kExcluded, records_.GetOmission(3));
}

// A page is located by its folder's URL when a folder link entered it,
// unless its canonical link names it by its file; a canonical link that
// names it by its folder gives the folder form too.
TEST_F(PageSelectionTest, TheFormOfALocation) {
  for (const bool all_pages : {false, true}) {
    PageSelectionTest::TearDown();
    FakeFileSystem fs;
    SiteFolder site(fs);
    StringList entries(collation_);
    PageRecords records(entries);
    struct Case {
      const char* entry;
      const char* file;
      const char* canonical;
      bool through_folder;
      const char* location_path;
    } cases[] = {
        {"index.htm", "index.htm", nullptr, false, "index.htm"},
        {"docs\\index.html", "Docs/index.html", nullptr, true, "Docs/"},
        {"a\\index.html", "a/index.html", "a\\index.html", true,
         "a/index.html"},
        {"b\\index.html", "b/index.html", "b\\", false, "b/"},
        {"c\\index.html", "c/index.html", "C", false, "c/"},
        {"d\\index.html", "d/index.html", nullptr, false, "d/index.html"},
        // A canonical link to another page leaves the form alone.
        {"e\\index.html", "e/index.html", "d\\index.html", true, "e/"},
    };
    for (const Case& c : cases) fs.AddFile(c.file, "");
    for (const Case& c : cases) {
      entries.Add(c.entry);
      EnteredPage page;
      page.entry = c.entry;
      page.file = c.file;
      if (c.canonical != nullptr) page.canonical = c.canonical;
      page.through_folder = c.through_folder;
      records.PageEntered(page);
    }
    SelectionRules rules;
    rules.all_pages = all_pages;
    SelectPages(site, records, rules);
    std::string scratch;
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(cases[i].location_path, records.LocationPath(i, scratch))
          << cases[i].entry << " " << all_pages;
    }
  }
}

// Alternates are kept, in the page's order, when they name pages of the
// list that get an entry; a page without an entry keeps none.
TEST_F(PageSelectionTest, Alternates) {
  const auto alternates =
      [](std::initializer_list<std::pair<const char*, const char*>> pairs) {
        std::string packed;
        for (const auto& [language, path] : pairs) {
          AppendAlternate(packed, language, path);
        }
        return packed;
      };
  fs_.AddFile("es\\index.html", "");
  Select({
      {"index.htm", nullptr},
      {"en\\index.html", nullptr, false, false, true,
       alternates({{"en", "EN\\"},
                   {"fr", "fr\\index.html"},
                   {"de", "de\\"},
                   {"es", "es\\"},
                   {"it", "it\\"},
                   {"x-default", ""}})},
      {"fr\\index.html", nullptr, false, false, false,
       alternates({{"en", "en\\"}})},
      {"de\\index.html", nullptr, /*noindex=*/true, false, false,
       alternates({{"en", "en\\"}})},
  });
  std::vector<std::string> got;
  for (const auto& page : *records_.AlternatePages(1)) {
    got.push_back(page.language + " " + std::to_string(page.page));
  }
  // de gets no entry, es was not found by the crawl, it is no page.
  EXPECT_EQ((std::vector<std::string>{"en 1", "fr 2", "x-default 0"}), got);
  ASSERT_NE(nullptr, records_.AlternatePages(2));
  EXPECT_EQ(nullptr, records_.AlternatePages(3));
  EXPECT_EQ(nullptr, records_.AlternatePages(0));
  EXPECT_TRUE(records_.HasAlternatePages());
}

}  // namespace
}  // namespace quillon
