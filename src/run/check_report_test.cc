/*
 * Tests CheckReport by feeding it, through Walker, the page-entered and link-met events a site
 * walk would produce, then calling Finish with the listed page files and comparing CheckText and
 * the report's accessors with expected values. Walker numbers pages from 0 in the order they are
 * entered, and every link it reports belongs to the page entered last, so each test calls Page
 * before any Link, Missing or Mismatch. Finish comes after all events, and the accessors are read
 * only after it.
 */
#include "run/check_report.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/site_tree.h"

namespace quillon {
namespace {

// The site's page files, as the walk of the folder tree lists them.
SiteFileList Listed(std::initializer_list<std::string_view> paths) {
  SiteFileList list;
  for (std::string_view path : paths) {
    // Each path goes through the list's own names store, and what StoreString gives back is what
    // paths holds.
    list.paths.push_back(list.names.StoreString(path));
  }
  return list;
}

// Tells a report what a walk would: pages entered by their paths, links by
// their kind, target text (interned as the crawl would) and href.
class Walker {
 public:
  Walker(CrawlNames& names, CheckReport& report)
      : names(names), report_(report) {}
  void Page(const std::string& path) {
    EnteredPage page;
    // Page numbers count up by one per call, and Link reads pages_ - 1 as the current page.
    page.number = pages_++;
    page.file = path;
    report_.PageEntered(page);
  }
  void Link(TargetKind kind, std::uint32_t line, std::string_view href,
            std::string_view target) {
    MetLink link;
    link.page = pages_ - 1;
    link.kind = kind;
    link.line = line;
    // Interning the target means links with equal target text, such as z.htm met from both pages
    // in the first test, get the same link number and key.
    link.link = names.links.Intern(target);
    link.key = names.links.Key(link.link);
    // Only an href that differs from the target is stored; when the two are equal, href_is_text
    // marks it and href stays empty.
    link.href_is_text = href == target;
    if (!link.href_is_text) link.href = href;
    report_.LinkMet(link);
  }
  void Missing(std::uint32_t line, std::string_view href,
               std::string_view target) {
    Link(TargetKind::kMissing, line, href, target);
  }
  void Mismatch(std::uint32_t line, std::string_view href,
                std::string_view file) {
    // A mismatch carries no target text: its file is interned into names.files, and link.file is
    // read back from that entry.
    MetLink link;
    link.page = pages_ - 1;
    link.kind = TargetKind::kPage;
    link.line = line;
    link.href = href;
    link.case_mismatch = true;
    link.file_id = names.files.Intern(file);
    link.file = names.files.Get(link.file_id);
    report_.LinkMet(link);
  }
  // A file some link found, a page or not.
  void Found(std::string_view file) { names.files.Intern(file); }

  CrawlNames& names;

 private:
  CheckReport& report_;
  std::uint32_t pages_ = 0;
};

// Members are built in declaration order: names_ first, then the report and the walker that both
// hold references to it.
class CheckReportTest : public ::testing::Test {
 protected:
  CrawlNames names_;
  CheckReport report_{names_};
  Walker walk_{names_, report_};
  // Passed to Href as working room across the calls of a test.
  std::string scratch_;
};

// Broken links sort by page path in byte order, then by line, then by the order met within a line.
// Mismatches follow all broken links, orphans come next in byte order, and the summary is last.
TEST_F(CheckReportTest, CheckLinesAreOrderedByPageLineAndPlaceInTheLine) {
  walk_.Page("index.html");
  walk_.Missing(9, "b.htm", "b.htm");
  walk_.Missing(3, "z.htm", "z.htm");
  walk_.Missing(3, "a.htm", "a.htm");  // after z
  walk_.Mismatch(2, "Docs/", "docs/index.html");
  walk_.Page("B.html");
  walk_.Missing(12, "Z.HTM", "z.htm");
  // Expected to count as one external link in the summary but as two entries in
  // external_link_places.
  walk_.Link(TargetKind::kExternal, 1, "http://x/", "http://x/");
  walk_.Link(TargetKind::kExternal, 1, "HTTP://X/",
             "HTTP://X/");  // the same link
  walk_.Found("B.html");
  walk_.Found("docs/index.html");
  // The predicate keeps drafts/x.html out of the orphans, though no link reaches it. The orphans
  // left are old.html and Zed.htm, since index.html and B.html were entered and docs/index.html
  // was found.
  report_.Finish(
      Listed({"B.html", "docs/index.html", "index.html", "old.html",
              "drafts/x.html", "Zed.htm"})
          .paths,
      [](std::string_view path) { return path.substr(0, 7) == "drafts/"; });
  // Zed.htm precedes old.html because 'Z' (0x5A) is below 'o' in byte order. The three missing
  // targets are z.htm, a.htm and b.htm.
  EXPECT_EQ(
      "B.html:12: broken link: Z.HTM\n"  // "B" comes before "i" in byte order
      "index.html:3: broken link: z.htm\n"
      "index.html:3: broken link: a.htm\n"
      "index.html:9: broken link: b.htm\n"
      "index.html:2: letter case differs: Docs/ names docs/index.html\n"
      "Zed.htm: orphan page (no link reaches it)\n"
      "old.html: orphan page (no link reaches it)\n"
      "4 broken links to 3 missing targets on 2 pages; 0 broken fragments; 0 "
      "broken resources; 1 letter-case "
      "mismatches; 2 orphan pages; 1 external links not checked\n",
      report_.CheckText());
  // Targets by their first link's place, their links grouped in that order.
  ASSERT_EQ(3u, report_.missing_targets().size());
  std::string room;
  const auto text = [&](std::uint32_t link) {
    return std::string(report_.MissingTargetText(link, room));
  };
  // z.htm is target 0 because its first place in sorted order is B.html:12, ahead of all of
  // index.html's links.
  EXPECT_EQ("z.htm", text(report_.missing_targets()[0]));  // first met
  EXPECT_EQ("a.htm", text(report_.missing_targets()[1]));
  EXPECT_EQ("b.htm", text(report_.missing_targets()[2]));
  // Each entry is target number, page, line and href. B.html's href comes back as Z.HTM, not as
  // the target text z.htm, because the two differ.
  std::vector<std::string> links;
  for (const CheckReport::Link& link : report_.missing_links()) {
    links.push_back(std::to_string(link.target) + " " +
                    std::string(report_.Page(link.page)) + ":" +
                    std::to_string(link.line) + " " +
                    std::string(report_.Href(link, scratch_)));
  }
  EXPECT_EQ((std::vector<std::string>{
                "0 B.html:12 Z.HTM", "0 index.html:3 z.htm",
                "1 index.html:3 a.htm", "2 index.html:9 b.htm"}),
            links);
  ASSERT_EQ(1u, report_.external_links().size());
  EXPECT_EQ("http://x/", report_.ExternalLinkText(report_.external_links()[0]));
  EXPECT_EQ(2u, report_.external_link_places().size());
}

TEST_F(CheckReportTest,
       MissingTargetsAreSitePathsAndOrphansAreWhatNoLinkFound) {
  walk_.Page("a/index.html");
  walk_.Missing(1, "../gone.htm", "gone.htm");
  walk_.Missing(2, "gone.htm", "a\\gone.htm");
  walk_.Page("b/index.html");
  walk_.Missing(1, "../gone.htm", "gone.htm");
  // Mismatch interns b/Gone.htm into names.files, which is enough for it to be expected not to be
  // an orphan.
  walk_.Mismatch(3, "gone.htm", "b/Gone.htm");
  walk_.Found("a/index.html");
  report_.Finish(
      Listed({"a/index.html", "b/index.html", "b/Gone.htm", "c.html"}).paths);
  const auto& links = report_.missing_links();
  ASSERT_EQ(3u, links.size());
  std::string scratch;
  // The target interned as a\\gone.htm is expected back with a forward slash.
  EXPECT_EQ("a/gone.htm",
            report_.MissingTargetText(report_.missing_targets()[1], scratch));
  EXPECT_EQ("../gone.htm", report_.Href(links[0], scratch_));
  EXPECT_EQ("../gone.htm", report_.Href(links[1], scratch_));
  EXPECT_EQ("gone.htm", report_.Href(report_.mismatches()[0], scratch_));
  EXPECT_EQ("b/Gone.htm", report_.MismatchFile(report_.mismatches()[0]));
  // The pages entered (the start page among them) and what a link found
  // are no orphans.
  EXPECT_EQ((std::vector<std::string>{"c.html"}), report_.orphans());
}

TEST_F(CheckReportTest, HrefsComeBackByteForByte) {
  // Covers the empty href, an embedded NUL, the bytes 0xff and 0xfe, and a 3 << 20 =
  // 3,145,728-byte href. The short href placed after the long one must also come back intact.
  std::vector<std::string> hrefs = {"",
                                    "/",
                                    "a",
                                    "a/",
                                    "/a",
                                    "a//b/",
                                    "http://h/x?y=/z#/",
                                    "../../",
                                    std::string("d\0r/\xff\xfe", 7),
                                    std::string(3 << 20, 'x'),
                                    "http://h/",
                                    "after/the/long/one"};
  walk_.Page("index.html");
  for (std::uint32_t i = 0; i < hrefs.size(); ++i) {
    // Line i + 1 gives every link its own line, so the sorted order of missing_links matches the
    // order of hrefs.
    walk_.Missing(i + 1, hrefs[i], "gone.htm");
  }
  report_.Finish(Listed({"index.html"}).paths);
  const auto& links = report_.missing_links();
  ASSERT_EQ(hrefs.size(), links.size());
  for (std::uint32_t i = 0; i < hrefs.size(); ++i) {
    EXPECT_EQ(hrefs[i], report_.Href(links[i], scratch_)) << i;
  }
}

TEST_F(CheckReportTest, NoNameOrHrefCanAddOrForgeALineOrMoveTheCursor) {
  walk_.Page("in\ndex.html");
  walk_.Missing(1, "a\r\n404 > x\"\\\x01\xff\x1b[2K\x1b[1A\x7f", "a");
  report_.Finish(Listed({"in\ndex.html", "new\rline\t.htm"}).paths);
  // The expected text percent-encodes CR, LF, tab, 0x01, ESC and DEL in both names and hrefs, but
  // leaves quotes, backslash, '>' and 0xff as they are.
  EXPECT_EQ(
      "in%0Adex.html:1: broken link: a%0D%0A404 > x\"\\%01\xff%1B[2K%1B[1A%7F\n"
      "new%0Dline%09.htm: orphan page (no link reaches it)\n"
      "1 broken links to 1 missing targets on 1 pages; 0 broken fragments; 0 "
      "broken resources; 0 letter-case "
      "mismatches; 1 orphan pages; 0 external links not checked\n",
      report_.CheckText());
}

TEST_F(CheckReportTest, ACleanSiteGivesTheSummaryAlone) {
  walk_.Page("index.htm");
  report_.Finish(
      Listed({"index.htm"}).paths);  // the start page is never an orphan
  EXPECT_EQ(
      "0 broken links to 0 missing targets on 0 pages; 0 broken fragments; 0 "
      "broken resources; 0 letter-case "
      "mismatches; 0 orphan pages; 0 external links not checked\n",
      report_.CheckText());
}

}  // namespace
}  // namespace quillon
