#include "run/page_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_file_system.h"
#include "text/case_table.h"

namespace quillon {
namespace {

TEST(PageSelection, CanonicalPagePath) {
  FakeFileSystem fs;
  fs.AddFile("index.htm", "");
  fs.AddFile("docs/Guide.html", "");
  fs.AddFile("docs/index.html", "");
  fs.AddFile("docs/a&b.htm", "");
  fs.AddFile("docs/notes.txt", "");
  SiteFolder site(fs);
  CrawlNames names;
  TargetClassifier classifier(site, names);
  struct Case {
    const char* href;
    const char* page;  // as the crawl lists it
    const char* base;
    const char* path;  // null: no page of the site
  } cases[] = {
      // Relative hrefs, read like links of the page.
      {"guide.html", "docs\\index.html", "", "docs\\guide.html"},
      {"../docs/guide.html#top", "docs\\index.html", "", "docs\\guide.html"},
      {"/docs/guide.html?v=2", "index.htm", "", "docs\\guide.html"},
      {"docs/", "index.htm", "", "docs\\index.html"},  // a folder's index page
      {" a&amp;b.htm ", "docs\\index.html", "", "docs\\a&b.htm"},
      {"missing.html", "docs\\index.html", "", nullptr},
      {"notes.txt", "docs\\index.html", "", nullptr},  // no page
      {"", "docs\\index.html", "", nullptr},
      {"#top", "docs\\index.html", "", nullptr},
      // Absolute URLs under the base address.
      {"http://example.org/docs/guide.html", "index.htm", "http://Example.org/",
       "docs\\guide.html"},
      {"HTTPS://EXAMPLE.ORG/docs/guide.html", "index.htm", "http://Example.org",
       "docs\\guide.html"},
      {"http://example.org/site/docs/guide.html", "index.htm",
       "https://example.org/site/", "docs\\guide.html"},
      {"http://example.org/docs/guide.html", "index.htm",
       "http://example.org/docs/", nullptr},
      {"https://example.org/docs", "docs\\guide.html",
       "http://example.org/docs/", "index.htm"},
      {"http://example.org/docs/", "docs\\guide.html",
       "http://example.org/docs/", "index.htm"},
      {"http://example.org", "docs\\guide.html", "https://example.org/",
       "index.htm"},
      {"//example.org/docs/guide.html", "index.htm", "http://example.org/",
       "docs\\guide.html"},
      {"http://example.org/docs/a&amp;b.htm", "index.htm",
       "http://example.org/", "docs\\a&b.htm"},
      {"http://example.org:8080/guide.html", "index.htm",
       "http://example.org:8080/docs/", nullptr},
      // Absolute URLs elsewhere, or with no base address to compare.
      {"http://example.org/docs/guide.html", "index.htm", "", nullptr},
      {"http://example.net/docs/guide.html", "index.htm",
       "http://example.org/docs/", nullptr},
      {"http://example.org/DOCS/guide.html", "index.htm",
       "http://example.org/docs/", nullptr},
      {"http://example.org/docsx/guide.html", "index.htm",
       "http://example.org/docs/", nullptr},
      {"http://example.org.evil/docs/guide.html", "index.htm",
       "http://example.org/docs/", nullptr},
      {"ftp://example.org/docs/guide.html", "index.htm",
       "ftp://example.org/docs/", nullptr},
      {"mailto:x@example.org", "index.htm", "http://example.org/", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> path =
        CanonicalPagePath(c.href, c.page, c.base, classifier);
    if (c.path == nullptr) {
      EXPECT_EQ(std::nullopt, path) << c.href << " base " << c.base;
    } else {
      EXPECT_EQ(c.path, LowerCaseText(path.value_or("(none)")))
          << c.href << " base " << c.base;
    }
  }
}

}  // namespace
}  // namespace quillon
