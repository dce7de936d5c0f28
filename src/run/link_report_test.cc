/*
 * Tests LinkReport by feeding it one page at a time: PageEntered, then LinkMet for that page's
 * links and FileNamed for files that links name. Finish then receives every file of the site, and
 * an optional test that takes paths out of the orphan check. Each test then reads the results
 * back. CheckText gives the printed lines, and missing_targets, missing_links, mismatches and
 * orphans give the lists, with Text and Page turning their ids back into strings.
 */
#include "run/link_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// Builds a broken link; links that share `key` count as one missing target, as "Z.HTM" and "z.htm"
// with key 1 do below.
MetLink Missing(std::string_view page, std::uint32_t line, std::string_view href,
                std::string_view target, std::uint32_t key) {
  MetLink link;
  link.kind = TargetKind::kMissing;
  link.page = page;
  link.line = line;
  link.href = href;
  link.target = target;
  link.target_key = key;
  return link;
}

// Broken-link lines are sorted by page, then by line, then by the order met within a line.
// Case-mismatch lines follow all of them, and orphans come last.
TEST(LinkReport, CheckLinesAreOrderedByPageLineAndPlaceInTheLine) {
  LinkReport report;
  report.PageEntered("index.html");
  report.LinkMet(Missing("index.html", 9, "b.htm", "b.htm", 2));
  report.LinkMet(Missing("index.html", 3, "z.htm", "z.htm", 1));
  report.LinkMet(Missing("index.html", 3, "a.htm", "a.htm", 3));  // after z
  MetLink mismatch;
  mismatch.kind = TargetKind::kPage;
  mismatch.page = "index.html";
  mismatch.line = 2;
  mismatch.href = "Docs/";
  mismatch.case_mismatch = true;
  mismatch.file = "docs/index.html";
  report.LinkMet(mismatch);
  report.PageEntered("B.html");
  report.LinkMet(Missing("B.html", 12, "Z.HTM", "z.htm", 1));
  MetLink external;
  external.kind = TargetKind::kExternal;
  external.page = "B.html";
  external.line = 1;
  external.href = "http://x/";
  external.target = "http://x/";
  external.target_key = 7;
  report.LinkMet(external);
  external.href = external.target = "HTTP://X/";
  report.LinkMet(external);  // the same link, letter case ignored
  report.FileNamed("B.html");
  report.FileNamed("docs/index.html");
  report.Finish({"B.html", "docs/index.html", "index.html", "old.html",
                 "drafts/x.html", "Zed.htm"},
                [](std::string_view path) { return path.substr(0, 7) == "drafts/"; });
  // The summary counts 3 targets for keys 1, 2 and 3, and 1 external link, because the two
  // spellings are one link.
  EXPECT_EQ(
      "B.html:12: broken link: Z.HTM\n"  // "B" comes before "i" in byte order
      "index.html:3: broken link: z.htm\n"
      "index.html:3: broken link: a.htm\n"
      "index.html:9: broken link: b.htm\n"
      "index.html:2: letter case differs: Docs/ names docs/index.html\n"
      "Zed.htm: orphan page (no link reaches it)\n"
      "old.html: orphan page (no link reaches it)\n"
      "4 broken links to 3 missing targets on 2 pages; 1 letter-case "
      "mismatches; 2 orphan pages; 1 external links not checked\n",
      report.CheckText());
  // Targets by their first link's place, their links grouped in that order.
  ASSERT_EQ(3u, report.missing_targets().size());
  // Turns a text id back into its text.
  const auto text = [&](std::uint32_t id) { return std::string(report.Text(id)); };
  EXPECT_EQ("z.htm", text(report.missing_targets()[0]));  // first met
  EXPECT_EQ("a.htm", text(report.missing_targets()[1]));
  EXPECT_EQ("b.htm", text(report.missing_targets()[2]));
  // missing_links is grouped by target id, and within a target it follows the sorted place order,
  // so B.html:12 comes before index.html:3 under target 0.
  std::vector<std::string> links;
  for (const LinkReport::Link& link : report.missing_links()) {
    links.push_back(std::to_string(link.target) + " " +
                    std::string(report.Page(link.page)) + ":" +
                    std::to_string(link.line) + " " + text(link.href));
  }
  EXPECT_EQ((std::vector<std::string>{"0 B.html:12 Z.HTM", "0 index.html:3 z.htm",
                                      "1 index.html:3 a.htm", "2 index.html:9 b.htm"}),
            links);
  // A link met twice is listed once, while each place it was met is kept: 1 link, 2 places.
  EXPECT_EQ(1u, report.external_links().size());
  EXPECT_EQ(2u, report.external_link_places().size());
}

// Equal texts get one id, whether they serve as an href or as a mismatch's target.
TEST(LinkReport, EachTextIsHeldOnceWhateverItNames) {
  LinkReport report;
  report.PageEntered("a/index.html");
  report.LinkMet(Missing("a/index.html", 1, "../gone.htm", "gone.htm", 1));
  report.LinkMet(Missing("a/index.html", 2, "gone.htm", "a/gone.htm", 2));
  report.PageEntered("b/index.html");
  report.LinkMet(Missing("b/index.html", 1, "../gone.htm", "gone.htm", 1));
  MetLink mismatch;
  mismatch.kind = TargetKind::kFile;
  mismatch.line = 3;
  mismatch.href = "gone.htm";  // the same text as an href above
  mismatch.case_mismatch = true;
  mismatch.file = "b/Gone.htm";
  report.LinkMet(mismatch);
  report.FileNamed("b/Gone.htm");
  report.FileNamed("a/index.html");
  // b/index.html was entered but never passed to FileNamed, and it is expected among the orphans.
  report.Finish({"a/index.html", "b/index.html", "b/Gone.htm", "c.html"});
  const auto& links = report.missing_links();
  ASSERT_EQ(3u, links.size());
  EXPECT_EQ(links[0].href, links[1].href);  // "../gone.htm" twice
  EXPECT_EQ(links[2].href, report.mismatches()[0].href);
  EXPECT_EQ("gone.htm", report.Text(links[2].href));
  EXPECT_EQ("b/Gone.htm", report.Text(report.mismatches()[0].target));
  // Only pages entered or named are reached; the start page always is.
  EXPECT_EQ((std::vector<std::string>{"b/index.html", "c.html"}),
            report.orphans());
}

// Edge cases checked here: an empty text, only slashes, embedded NUL and 0xFF bytes, and texts far
// longer than any block.
TEST(LinkReport, HrefsComeBackByteForByte) {
  // Texts are kept in two parts, cut after the last "/", in blocks: every
  // cut and a text longer than a block come back whole.
  std::vector<std::string> hrefs = {
      "", "/", "a", "a/", "/a", "a//b/", "http://h/x?y=/z#/", "../../",
      std::string("d\0r/\xff\xfe", 7), std::string(3 << 20, 'x'),
      "http://h/", "after/the/long/one"};
  // This puts a "/" after 3 MiB of 'x', so the cut leaves a 3 MiB folder part and the name "y".
  hrefs[9].append("/y");
  hrefs[10].append(300, 'p');
  // Builds names such as "d5/12" for i = 12, so 5000 names share only seven folder parts.
  const auto numbered = [](std::uint32_t i) {
    std::string text = "d";
    text += std::to_string(i % 7);
    text += '/';
    text += std::to_string(i);
    return text;
  };
  LinkReport report;
  report.PageEntered("index.html");
  for (std::uint32_t i = 0; i < hrefs.size(); ++i) {
    // All of these share key 1 and so one target; their line numbers keep them in list order.
    report.LinkMet(Missing("index.html", i + 1, hrefs[i], "gone.htm", 1));
  }
  for (std::uint32_t i = 0; i < 5000; ++i) {  // many blocks
    const std::string target = numbered(i);
    // Each of these gets its own key, and line numbers from 100000 sort them after the first
    // group.
    report.LinkMet(Missing("index.html", 100000 + i, target, target, 2 + i));
  }
  report.Finish({"index.html"});
  const auto& links = report.missing_links();
  ASSERT_EQ(hrefs.size() + 5000, links.size());
  for (std::uint32_t i = 0; i < hrefs.size(); ++i) {
    EXPECT_EQ(hrefs[i], report.Text(links[i].href)) << i;
  }
  for (std::uint32_t i = 0; i < 5000; ++i) {
    const LinkReport::Link& link = links[hrefs.size() + i];
    EXPECT_EQ(numbered(i), report.Text(link.href));
    // The href's id equals the target's id because both texts are equal, which shows that
    // missing_targets holds text ids.
    EXPECT_EQ(link.href, report.missing_targets()[link.target]);
  }
}

// Control bytes come out as %XX in upper-case hex, for example "\n" as %0A and 0x7F as %7F. The
// byte 0xFF, quotes, backslash and ">" pass unchanged.
TEST(LinkReport, NoNameOrHrefCanAddOrForgeALineOrMoveTheCursor) {
  LinkReport report;
  report.PageEntered("in\ndex.html");
  report.LinkMet(Missing("in\ndex.html", 1,
                         "a\r\n404 > x\"\\\x01\xff\x1b[2K\x1b[1A\x7f", "a", 1));
  report.Finish({"in\ndex.html", "new\rline\t.htm"});
  EXPECT_EQ(
      "in%0Adex.html:1: broken link: a%0D%0A404 > x\"\\%01\xff%1B[2K%1B[1A%7F\n"
      "new%0Dline%09.htm: orphan page (no link reaches it)\n"
      "1 broken links to 1 missing targets on 1 pages; 0 letter-case "
      "mismatches; 1 orphan pages; 0 external links not checked\n",
      report.CheckText());
}

// With no problems found, the summary line is the whole output.
TEST(LinkReport, ACleanSiteGivesTheSummaryAlone) {
  LinkReport report;
  report.PageEntered("index.htm");
  report.Finish({"index.htm"});  // the start page is never an orphan
  EXPECT_EQ(
      "0 broken links to 0 missing targets on 0 pages; 0 letter-case "
      "mismatches; 0 orphan pages; 0 external links not checked\n",
      report.CheckText());
}

}  // namespace
}  // namespace quillon
