/*
 * Checks ClassifyHref against a fake site folder that is rebuilt before each test. The folder
 * holds pages in lower and upper case, a plain image file, and a docs folder with an index.html
 * and awkward file names. It also holds an empty folder and a shop folder whose index is
 * index.php. The fixture's Classify resolves hrefs from docs\guide.htm unless given another page.
 * The table test compares both the kind and the spelled-out text of each result.
 */
#include "crawl/target_classifier.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_file_system.h"

namespace quillon {
namespace {

class TargetClassifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs_.AddFile("index.htm", "");
    fs_.AddFile("page.htm", "");
    fs_.AddFile("PAGE2.HTM", "");
    fs_.AddFile("logo.png", "");
    fs_.AddFile("docs/index.html", "");
    fs_.AddFile("docs/guide.htm", "");
    fs_.AddFile("docs/Visual Studio.html", "");
    fs_.AddFile("docs/a&b.htm", "");
    fs_.AddFile("docs/q?x.htm", "");
    fs_.AddFolder("empty");
    fs_.AddFile("shop/index.php", "");
  }
  Target Classify(const std::string& href,
                  const std::string& page = "docs\\guide.htm") {
    return classifier_.ClassifyHref(href, page);
  }
  FakeFileSystem fs_;
  SiteFolder site_{fs_};
  CrawlNames names_;
  TargetClassifier classifier_{site_, names_};
};

TEST_F(TargetClassifierTest, ClassifiesEachKind) {
  struct Case {
    std::string href;
    TargetKind kind;
    std::string text;
  } cases[] = {
      {"", TargetKind::kSelf, ""},
      {"#top", TargetKind::kSelf, ""},
      {"?x=1", TargetKind::kSelf, ""},
      {"  \t", TargetKind::kSelf, ""},
      {" guide.htm ", TargetKind::kPage, "docs\\guide.htm"},
      {"guide.htm#s1", TargetKind::kPage, "docs\\guide.htm"},
      {"guide.htm?v=2", TargetKind::kPage, "docs\\guide.htm"},
      {"Visual%20Studio.html", TargetKind::kPage, "docs\\Visual Studio.html"},
      {"a&amp;b.htm", TargetKind::kPage, "docs\\a&b.htm"},
      {"q%3Fx.htm", TargetKind::kPage, "docs\\q?x.htm"},
      {"./", TargetKind::kPage, "docs\\index.html"},
      {"../docs", TargetKind::kPage, "docs\\index.html"},
      {"../", TargetKind::kPage, "index.htm"},  // the root's index page
      {"/shop/", TargetKind::kPage, "shop\\index.php"},
      {"../empty/", TargetKind::kMissing, "empty\\"},
      {"../Empty", TargetKind::kMissing, "empty"},
      {"../logo.png", TargetKind::kFile, ""},
      {"../PAGE.HTM", TargetKind::kFile, ""},  // exists, but ".HTM" is no page
      {"../page2.htm", TargetKind::kPage, "page2.htm"},
      {"../Page2.htm", TargetKind::kPage, "Page2.htm"},  // as written
      {"Missing.HTM", TargetKind::kMissing, "docs\\missing.htm"},
      {"guide.htm/", TargetKind::kMissing, "docs\\guide.htm\\"},
      {"HTTP://Example.com/a#b", TargetKind::kExternal, "HTTP://Example.com/a"},
      {"javascript:void(0)", TargetKind::kExternal, "javascript:void(0)"},
      {"http&#58;//x", TargetKind::kExternal, "http://x"},
      {"//cdn/x", TargetKind::kExternal, "//cdn/x"},
      {"%68ttp:x.htm", TargetKind::kMissing, "docs\\http:x.htm"},
      {"sub/../../../../etc/passwd", TargetKind::kMissing, "etc\\passwd"},
  };
  // Each expectation streams the href, so a failure names its case.
  for (const auto& c : cases) {
    const Target t = Classify(c.href);
    EXPECT_EQ(c.kind, t.kind) << c.href;
    EXPECT_EQ(c.text, t.text) << c.href;
  }
}

// From the root page, "./" leads to the root's index.htm, and a relative path resolves from the
// root folder.
TEST_F(TargetClassifierTest, FromTheRootPage) {
  EXPECT_EQ("", Classify("#top", "index.htm").text);
  EXPECT_EQ(TargetKind::kPage, Classify("./", "index.htm").kind);
  EXPECT_EQ("index.htm", Classify("./", "index.htm").text);
  EXPECT_EQ("docs\\guide.htm", Classify("docs/guide.htm", "index.htm").text);
}

}  // namespace
}  // namespace quillon
