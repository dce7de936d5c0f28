#include "run/page_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_file_system.h"
#include "text/string_list.h"

namespace quillon {
namespace {

TEST(PageSelection, CanonicalLinks) {
  FakeFileSystem fs;
  fs.AddFile("index.htm", "");
  fs.AddFile("docs/Guide.html", "");
  fs.AddFile("docs/index.html", "");
  fs.AddFile("docs/notes.txt", "");
  SiteFolder site(fs);
  struct Case {
    const char* entry;      // the page, as the crawl lists it
    const char* file;       // the file read for it
    const char* canonical;  // the path its canonical link names
    Omission omission;
  } cases[] = {
      {"docs\\a.html", "docs/a.html", "docs\\guide.html", Omission::kCanonical},
      {"docs\\b.html", "docs/b.html", "docs\\", Omission::kCanonical},
      {"docs\\c.html", "docs/c.html", "", Omission::kCanonical},  // start page
      // Nothing else to list instead: the page keeps its entry.
      {"docs\\guide.html", "docs/Guide.html", "docs\\GUIDE.html",
       Omission::kNone},  // itself
      {"docs\\d.html", "docs/d.html", "docs\\missing.html", Omission::kNone},
      {"docs\\e.html", "docs/e.html", "docs\\notes.txt", Omission::kNone},
      {"docs\\f.html", "docs/f.html", "docs\\sub\\", Omission::kNone},
  };
  ByteOrderCollation collation;
  StringList entries(collation);
  PageRecords records(entries);
  for (const Case& c : cases) {
    entries.Add(c.entry);
    EnteredPage page;
    page.entry = c.entry;
    page.file = c.file;
    page.canonical = c.canonical;
    records.PageEntered(page);
  }
  SelectPages(site, records, SelectionRules());
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(cases[i].omission, records.GetOmission(i)) << cases[i].entry;
  }
}

}  // namespace
}  // namespace quillon
