/*
 * Runs RunSite end to end on a FakeFileSystem and checks what it writes: each test lays out a
 * site's files, calls Run, and compares sitemap.xml, sitemap.txt, the numbered sitemaps, the
 * --check text, the warnings and any Failure against exact strings. The fixture's Run fills in the
 * executable path, the limits, the thread use and a warning collector before each call, so a test
 * sets limits_ or threads_ first and then calls Run. Entry and Sitemap build the expected XML with
 * CRLF line ends and the lastmod that kStamp gives under UTC. Several tests run one site with
 * threads off and always and expect the same output both times.
 */
#include "run/run_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "platform/process.h"
#include "platform/time_zone_testing.h"
#include "text/failure.h"

namespace quillon {
namespace {

// Time stamps are local time; the tests fix the zone.
class RunDriverTest : public ::testing::Test {
 protected:
  // Every expected lastmod ends in +00:00, so a test is skipped, not failed, when UTC cannot be
  // made the local zone.
  void SetUp() override {
    if (!UseUtcAsLocalTime()) GTEST_SKIP() << "local time is not UTC";
  }
  RunOutcome Run() { return Run(RunOptions()); }
  // Options are taken by value because executable_path, limits, threads and warn are overwritten
  // here; anything a test put in those four fields is lost, and tests that need other values call
  // RunSite directly.
  RunOutcome Run(RunOptions options) {
    // /home/ann/mysite/quillon, in the platform's own spelling.
    const std::string sep(1, FolderSeparator());
    options.executable_path =
        sep + "home" + sep + "ann" + sep + "mysite" + sep + "quillon";
    options.limits = limits_;
    options.threads = threads_;
    // Warnings pile up across calls to Run, so tests that run more than once clear warnings_
    // before the run they check.
    options.warn = [this](const std::string& w) { warnings_.push_back(w); };
    return RunSite(fs_, collation_, options);
  }
  // The lastmod here, 09:07:04, is one second before the time kStamp's comment gives; every page
  // added with kStamp and no git or other source is expected to show it.
  std::string Entry(const std::string& loc, const std::string& priority,
                    const std::string& frequency = "weekly") {
    return "<url>\r\n<loc>" + loc +
           "</loc>\r\n<lastmod>2024-05-01T09:07:04+00:00</lastmod>\r\n"
           "<changefreq>" +
           frequency + "</changefreq>\r\n<priority>" + priority +
           "</priority>\r\n</url>\r\n";
  }
  std::string Sitemap(const std::string& entries) {
    // The header constant, then CRLF, then the entries, then the closing urlset line: the whole of
    // a sitemap.xml that fits in one file.
    return std::string(kSitemapHeader) + "\r\n" + entries + "</urlset>\r\n";
  }
  // The same fake folder holds the site and, unless output_fs is set, the outputs, so one run's
  // sitemap files are still present when the next run in the same test starts.
  FakeFileSystem fs_;
  ByteOrderCollation collation_;
  SitemapLimits limits_;
  // Tests that compare threaded and single-thread output set this to kOff or kAlways before each
  // Run.
  ThreadUse threads_ = ThreadUse::kAuto;
  std::vector<std::string> warnings_;
};

constexpr std::int64_t kStamp = 1714554425;  // 2024-05-01 09:07:05 UTC

// The search restarts one character past each match, so overlapping matches all count: "aa" occurs
// twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

// With no Quillon.ini the base address is guessed and one warning says so, naming the address and
// the --base-url option. sitemap.txt is the 404 lines, then two CRLFs, then one line per page
// found; with no broken link it starts with the two CRLFs.
TEST_F(RunDriverTest, OnePageSite) {
  fs_.AddFile("index.htm", "<p>alone</p>", kStamp);
  const RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.wrote);
  EXPECT_EQ("http://mysite/",
            outcome.base_address);  // from the program's folder
  EXPECT_EQ(1, outcome.pages);
  // The completion text joins the address and the count with a bare CR, not CRLF.
  EXPECT_EQ("http://mysite/\rPages: 1", CompletionText(outcome));
  EXPECT_EQ(Sitemap(Entry("http://mysite/", "1.0")),
            fs_.Contents("sitemap.xml"));
  EXPECT_EQ("\r\n\r\nindex.htm\r\n", fs_.Contents("sitemap.txt"));
  ASSERT_EQ(1u, warnings_.size());  // the guessed address says so
  EXPECT_NE(std::string::npos, warnings_[0].find("http://mysite/"));
  EXPECT_NE(std::string::npos, warnings_[0].find("--base-url"));
}

// --base-url stands in for Quillon.ini's first line, normalised as it is;
// the change frequency still comes from the file.
TEST_F(RunDriverTest, BaseUrlOption) {
  // One empty start page serves every case; the Quillon.ini added in the third case is overwritten
  // in the fourth and stays in place for it.
  fs_.AddFile("index.htm", "", kStamp);
  struct Case {
    const char* ini;  // null: no Quillon.ini
    const char* base_url;
    const char* base;
    const char* frequency;
  } cases[] = {
      {nullptr, "example.org", "http://example.org/", "weekly"},
      {nullptr, "HTTPS://example.org/docs", "HTTPS://example.org/docs/",
       "weekly"},
      {"other.org\r\ndaily", "http://example.org/", "http://example.org/",
       "daily"},
      {"example.net\r\nmonthly", "https://example.org", "https://example.org/",
       "monthly"},
  };
  // Case two keeps the scheme's capitals and only adds the trailing slash; cases three and four
  // show the option winning over the file's first line while the file's second line still sets
  // changefreq.
  for (const auto& c : cases) {
    if (c.ini != nullptr) fs_.AddFile("Quillon.ini", c.ini);
    warnings_.clear();
    RunOptions options;
    options.base_url = c.base_url;
    EXPECT_EQ(c.base, Run(options).base_address) << c.base_url;
    EXPECT_EQ(Sitemap(Entry(c.base, "1.0", c.frequency)),
              fs_.Contents("sitemap.xml"));
    // An address given on the command line is not guessed, so there is no warning.
    EXPECT_TRUE(warnings_.empty()) << c.base_url;
  }
}

// The start page gets priority 1.0 and the folder index docs/ gets 0.5.
TEST_F(RunDriverTest, RootAndFolderIndexPagesWithTheirLinks) {
  fs_.AddFile("Quillon.ini", "example.org\r\ndaily\r\n");
  fs_.AddFile("index.html",
              "<a href=\"docs/\">d</a> <a href=\"https://x.org/\">x</a>",
              kStamp);
  fs_.AddFile("docs/index.htm", "<a href=\"../index.html\"> <a href=gone.htm>",
              kStamp);
  Run();
  EXPECT_EQ(Sitemap(Entry("http://example.org/", "1.0", "daily") +
                    Entry("http://example.org/docs/", "0.5", "daily")),
            fs_.Contents("sitemap.xml"));
  EXPECT_EQ(
      "404 > docs\\gone.htm\r\n404 > https://x.org/\r\n\r\n\r\n"
      "index.html\r\ndocs\\index.htm\r\n",
      fs_.Contents("sitemap.txt"));
  EXPECT_TRUE(warnings_.empty());
}

// A site large enough for the links to be sorted on a second thread, and
// the output files written on two: the report is as on a small site.
TEST_F(RunDriverTest, ALargeSiteGivesTheReportAsASmallOneDoes) {
  // Each page links two spellings of one external address that differ only in letter case and one
  // of seven missing pages written in capitals, so 1500 pages yield just twelve 404 lines.
  constexpr int kPages = 1500;
  std::string index;
  std::string pages;
  for (int i = 0; i < kPages; ++i) {
    char name[16];
    // Four-digit names keep the page list in the same order as the index's links, which is the
    // order sitemap.txt lists the pages in.
    std::snprintf(name, sizeof name, "p%04d.htm", i);
    index += std::string("<a href=") + name + ">";
    pages += std::string(name) + "\r\n";
    const std::string n = std::to_string(i % 5);
    fs_.AddFile(name,
                "<a href=HTTP://X/" + n + "><a href=http://x/" + n +
                    "><a href=GONE" + std::to_string(i % 7) + ".htm>",
                kStamp);
  }
  fs_.AddFile("index.htm", index, kStamp);
  // 1501 is the 1500 numbered pages plus index.htm.
  EXPECT_EQ(kPages + 1, Run().pages);
  std::string report;
  // Links written GONE0.htm and so on are listed lower-cased as gone0.htm; external addresses keep
  // their spelling.
  for (int i = 0; i < 7; ++i)
    report += "404 > gone" + std::to_string(i) + ".htm\r\n";
  // Of the spellings of one link, the one met first stays.
  for (int i = 0; i < 5; ++i)
    report += "404 > HTTP://X/" + std::to_string(i) + "\r\n";
  EXPECT_EQ(report + "\r\n\r\nindex.htm\r\n" + pages,
            fs_.Contents("sitemap.txt"));
  EXPECT_EQ(static_cast<std::size_t>(kPages + 1),
            CountOf(fs_.Contents("sitemap.xml"), "<url>"));
}

// A blank first line in Quillon.ini makes the base address empty, so each location is only the
// page's path: the start page's loc is empty and the other is a%20b.htm. The link A B.htm reaches
// the file a b.htm despite the letter case.
TEST_F(RunDriverTest, EmptyBaseAddress) {
  fs_.AddFile("Quillon.ini", " \r\n");
  fs_.AddFile("index.htm", "<a href=\"A B.htm\">", kStamp);
  fs_.AddFile("a b.htm", "", kStamp);
  const RunOutcome outcome = Run();
  EXPECT_EQ(Sitemap(Entry("", "1.0") + Entry("a%20b.htm", "0.5")),
            fs_.Contents("sitemap.xml"));
  EXPECT_EQ("\r\n\r\nindex.htm\r\na b.htm\r\n", fs_.Contents("sitemap.txt"));
  EXPECT_EQ(1u, warnings_.size());
  // With an empty address the completion text starts with the CR.
  EXPECT_EQ("\rPages: 2", CompletionText(outcome));
}

TEST_F(RunDriverTest, BaseAddressWithABackslash) {
  // The backslash in the address becomes a slash in each location, while CompletionText keeps the
  // address exactly as written; index.php serves as the start page and the link sub\p.htm reaches
  // sub/p.htm.
  fs_.AddFile("Quillon.ini", "http://host\\site/\r\nweekly");
  fs_.AddFile("index.php", "<a href=\"sub\\p.htm\">", kStamp);
  fs_.AddFile("sub/p.htm", "", kStamp);
  const RunOutcome outcome = Run();
  EXPECT_EQ(Sitemap(Entry("http://host/site/", "1.0") +
                    Entry("http://host/site/sub/p.htm", "0.5")),
            fs_.Contents("sitemap.xml"));
  EXPECT_EQ("http://host\\site/\rPages: 2", CompletionText(outcome));
}

// Both root index files are crawled and both get the root's location with priority 1.0, so the
// sitemap holds two identical entries.
TEST_F(RunDriverTest, TwoRootIndexPages) {
  fs_.AddFile("index.htm", "<a href=index.html>", kStamp);
  fs_.AddFile("index.html", "", kStamp);
  Run();
  EXPECT_EQ(
      Sitemap(Entry("http://mysite/", "1.0") + Entry("http://mysite/", "1.0")),
      fs_.Contents("sitemap.xml"));
}

// Found by fuzzing: with folders "Docs" and "docs", a page read as
// Docs\b.html is listed as docs\b.html, which names no file; its time stamp
// must come from the file that was read, not fail the run.
TEST_F(RunDriverTest, FoldersThatDifferOnlyInLetterCaseKeepTheirStamps) {
  fs_.AddFile("index.htm", "<a href=\"Docs/b.html\"><a href=\"docs/c.htm\">",
              kStamp);
  // One hour later than the other pages, so a lastmod of 10:07:04 in the expected entry can only
  // come from Docs/b.html itself.
  fs_.AddFile("Docs/b.html", "", kStamp + 3600);
  fs_.AddFile("docs/c.htm", "", kStamp);
  EXPECT_EQ(3, Run().pages);
  EXPECT_NE(std::string::npos,
            fs_.Contents("sitemap.xml")
                .find("<loc>http://mysite/Docs/b.html</loc>\r\n"
                      "<lastmod>2024-05-01T10:07:04+00:00<"));
}

// A server that tells letter case apart finds a page only under its name on
// disk; the link report keeps the lower-cased entries.
TEST_F(RunDriverTest, LocationsSpellPagesAsTheirFilesAreNamed) {
  // Links written in lower case reach files whose names have capitals; the sitemap locations
  // follow the spelling on disk while sitemap.txt keeps the lower-cased names.
  fs_.AddFile("Index.htm",
              "<a href=\"variable/cmake_build_type.html\"><a href=\"docs/\">"
              "<a href=\"INDEX.HTM\"><a href=\"plain.htm\">",
              kStamp);
  fs_.AddFile("Variable/CMAKE_BUILD_TYPE.html", "", kStamp);
  // Reached through the folder link docs/, so its location is the folder URL spelled as on disk,
  // Docs/.
  fs_.AddFile("Docs/Index.html", "", kStamp);
  fs_.AddFile("plain.htm", "", kStamp);
  // Four pages: the link INDEX.HTM reaches the start page again and adds no entry.
  EXPECT_EQ(4, Run().pages);
  EXPECT_EQ(
      Sitemap(Entry("http://mysite/", "1.0") +
              Entry("http://mysite/Variable/CMAKE_BUILD_TYPE.html", "0.5") +
              Entry("http://mysite/Docs/", "0.5") +
              Entry("http://mysite/plain.htm", "0.5")),
      fs_.Contents("sitemap.xml"));
  EXPECT_EQ(
      "\r\n\r\nindex.htm\r\nvariable\\cmake_build_type.html\r\n"
      "docs\\index.html\r\nplain.htm\r\n",
      fs_.Contents("sitemap.txt"));
}

// The locations of the url entries in sitemap.xml, in order.
std::vector<std::string> Locations(const std::string& sitemap) {
  std::vector<std::string> locs;
  for (auto at = sitemap.find("<loc>"); at != std::string::npos;
       at = sitemap.find("<loc>", at + 1)) {
    // The offset 5 is the length of "<loc>"; the substring runs to the next "</loc>" after this
    // tag.
    locs.push_back(sitemap.substr(at + 5, sitemap.find("</loc>", at) - at - 5));
  }
  return locs;
}

// Pages that ask not to be indexed, or name another page as canonical, are
// crawled and reported but get no url entry, unless every page is asked for;
// exclusions apply either way.
TEST_F(RunDriverTest, NoindexCanonicalAndExcludedPagesGetNoEntry) {
  // The base address gains a trailing slash but keeps the capitals of its host, as the expected
  // base shows.
  fs_.AddFile("Quillon.ini", "https://Example.org/docs\r\n");
  fs_.AddFile(
      "index.htm",
      "<a href=hidden.htm><a href=copy.htm><a href=self.htm>"
      "<a href=far.htm><a href=gone.htm><a href=abs.htm><a href=Drafts/a.htm>"
      "<a href=file.htm><a href=other.htm>",
      kStamp);
  // The robots meta keeps its noindex whatever the attribute order or letter case. found.htm
  // follows hidden.htm in sitemap.txt, so its link is still crawled despite nofollow.
  fs_.AddFile(
      "hidden.htm",
      "<META CONTENT='nofollow, NoIndex' NAME=robots><a href=found.htm>",
      kStamp);
  fs_.AddFile("found.htm", "", kStamp);
  // Canonical pages: another page of the site, relative or absolute.
  fs_.AddFile("copy.htm", "<link href=\"docs/../found.htm\" rel=canonical>",
              kStamp);
  // An absolute canonical link matches the base address with a different scheme and host case and
  // a fragment, and still names found.htm.
  fs_.AddFile(
      "abs.htm",
      "<link rel=canonical href=\"HTTP://example.ORG/docs/found.htm#x\">",
      kStamp);
  // These change nothing: the page itself, another site, a missing page, a
  // file that is no page, a URL outside the base address.
  fs_.AddFile("self.htm", "<link rel=canonical href=\"SELF.htm\">", kStamp);
  fs_.AddFile("far.htm",
              "<link rel=canonical href=\"https://other.org/docs/found.htm\">",
              kStamp);
  fs_.AddFile("gone.htm", "<link rel=canonical href=\"missing.htm\">", kStamp);
  fs_.AddFile("file.htm", "<link rel=canonical href=\"found.txt\">", kStamp);
  fs_.AddFile("found.txt", "", kStamp);
  fs_.AddFile("other.htm",
              "<link rel=canonical href=\"https://example.org/found.htm\">",
              kStamp);
  fs_.AddFile("Drafts/a.htm", "", kStamp);
  const std::string report =
      "\r\n\r\nindex.htm\r\nhidden.htm\r\nfound.htm\r\ncopy.htm\r\nself.htm\r\n"
      "far.htm\r\ngone.htm\r\nabs.htm\r\ndrafts\\a.htm\r\nfile.htm\r\nother."
      "htm\r\n";
  const std::string base = "https://Example.org/docs/";
  const std::vector<std::string> all = {base,
                                        base + "hidden.htm",
                                        base + "found.htm",
                                        base + "copy.htm",
                                        base + "self.htm",
                                        base + "far.htm",
                                        base + "gone.htm",
                                        base + "abs.htm",
                                        base + "Drafts/a.htm",
                                        base + "file.htm",
                                        base + "other.htm"};

  // Eight of the eleven pages: hidden.htm (noindex), copy.htm and abs.htm (canonical found.htm)
  // get no entry.
  EXPECT_EQ(8, Run().pages);
  EXPECT_EQ((std::vector<std::string>{base, base + "found.htm",
                                      base + "self.htm", base + "far.htm",
                                      base + "gone.htm", base + "Drafts/a.htm",
                                      base + "file.htm", base + "other.htm"}),
            Locations(fs_.Contents("sitemap.xml")));
  EXPECT_EQ(report, fs_.Contents("sitemap.txt"));

  RunOptions options;
  options.all_pages = true;
  // all_pages brings back the three dropped pages, giving 11.
  EXPECT_EQ(11, Run(options).pages);
  EXPECT_EQ(all, Locations(fs_.Contents("sitemap.xml")));

  options.excludes = {"drafts/**", "/FOUND.htm"};
  EXPECT_EQ(9, Run(options).pages);
  std::vector<std::string> kept = all;
  // Index 8 is erased before index 2 so the earlier removal does not shift the later position.
  kept.erase(kept.begin() + 8);
  kept.erase(kept.begin() + 2);
  EXPECT_EQ(kept, Locations(fs_.Contents("sitemap.xml")));
  // Exclusions only drop sitemap entries; the crawl and sitemap.txt are unchanged.
  EXPECT_EQ(report, fs_.Contents("sitemap.txt"));
}

// Links in comments and scripts are none; <base> moves where relative links
// start; the site's own absolute addresses are links inside it.
TEST_F(RunDriverTest, LinksAreReadAsABrowserReadsThem) {
  fs_.AddFile("Quillon.ini", "https://example.org/\r\n");
  // The commented and scripted anchors add no page, so old.html and js.html appear nowhere in the
  // outputs.
  fs_.AddFile("index.htm",
              "<!-- <a href=\"old.html\">old</a> -->\n"
              "<script>var s = '<a href=\"js.html\">x</a>';</script>\n"
              "<a href=about.html>",
              kStamp);
  // The base element resolves page.html against docs/, reaching docs/page.html.
  fs_.AddFile("about.html", "<base href=\"docs/\">\n<a href=\"page.html\">",
              kStamp);
  // An absolute link on the site's own host counts as an internal link even with another scheme
  // and host case, so the missing one is a broken link, listed in sitemap.txt as missing.html.
  fs_.AddFile("docs/page.html",
              "<a href=\"https://example.org/abs.html\">\n"
              "<a href=\"http://EXAMPLE.org/missing.html#x\">",
              kStamp);
  fs_.AddFile("abs.html", "", kStamp);
  RunOptions options;
  options.check = true;
  const RunOutcome outcome = Run(options);
  // Each --check line is the page path with forward slashes, the line the link is on, the kind and
  // the href as written; the last line gives the totals.
  EXPECT_EQ(
      "docs/page.html:2: broken link: http://EXAMPLE.org/missing.html#x\n"
      "1 broken links to 1 missing targets on 1 pages; 0 broken fragments; 0 "
      "broken resources; 0 letter-case "
      "mismatches; 0 orphan pages; 0 external links not checked\n",
      outcome.check_text);
  EXPECT_EQ((std::vector<std::string>{"https://example.org/",
                                      "https://example.org/about.html",
                                      "https://example.org/docs/page.html",
                                      "https://example.org/abs.html"}),
            Locations(fs_.Contents("sitemap.xml")));
  EXPECT_EQ(
      "404 > missing.html\r\n\r\n\r\nindex.htm\r\nabout.html\r\n"
      "docs\\page.html\r\nabs.html\r\n",
      fs_.Contents("sitemap.txt"));
}

// --check reads what every page references: the fragments its links name,
// the files it loads, and every address that keeps a page from being an
// orphan.
TEST_F(RunDriverTest, TheCheckJudgesFragmentsResourcesAndOrphans) {
  // Only #nowhere of guide.htm is broken: the id is in a comment. The percent-encoded fragment
  // matches the name written with a character reference, the empty fragment and #top are not
  // reported, and notes.txt#a is not judged because notes.txt is not a page.
  fs_.AddFile("index.htm",
              "<a href=\"guide.htm#Intro\"><a href=\"guide.htm#nowhere\">\n"
              "<a href=\"#top\"><a href=\"#self\"><p id=self>\n"
              "<img src=\"logo.png\" srcset=\"big.png 2x, logo.png 1x\">\n"
              "<a href=\"guide.htm#caf%C3%A9\"><a href=\"guide.htm#\">\n"
              "<script src=\"/js/app.js\"></script>"
              "<link rel=\"stylesheet icon\" href=\"Style.CSS\">\n"
              "<link rel=index href=genindex.htm><form action=search.htm>\n"
              "<a href=\"https://example.org/x#y\"><a href=\"notes.txt#a\">",
              kStamp);
  fs_.AddFile("guide.htm",
              "<h1 id=\"Intro\">\n<a name=\"caf&#xE9;\">"
              "<!-- <p id=nowhere> -->",
              kStamp);
  // big.png and js/app.js are absent, and the stylesheet is named style.css while the link says
  // Style.CSS.
  fs_.AddFile("logo.png", "", kStamp);
  fs_.AddFile("style.css", "", kStamp);
  fs_.AddFile("notes.txt", "", kStamp);
  // Reached only through link rel=index and a form action, which still keep them from being
  // orphans; lost.htm has no reference at all.
  fs_.AddFile("genindex.htm", "", kStamp);
  fs_.AddFile("search.htm", "", kStamp);
  fs_.AddFile("lost.htm", "", kStamp);
  for (const ThreadUse threads : {ThreadUse::kOff, ThreadUse::kAlways}) {
    threads_ = threads;
    RunOptions options;
    options.check = true;
    const RunOutcome outcome = Run(options);
    EXPECT_EQ(
        "index.htm:1: broken fragment: guide.htm#nowhere\n"
        "index.htm:3: broken resource: big.png\n"
        "index.htm:5: broken resource: /js/app.js\n"
        "index.htm:5: letter case differs: Style.CSS names style.css\n"
        "lost.htm: orphan page (no link reaches it)\n"
        "0 broken links to 0 missing targets on 0 pages; 1 broken "
        "fragments; 2 broken resources; 1 letter-case mismatches; 1 orphan "
        "pages; 1 external links not checked\n",
        outcome.check_text);
    // broken counts the one fragment and two resources; the letter-case mismatch and the orphan
    // are not in it.
    EXPECT_EQ(3u, outcome.broken);
    // The lists are what the anchors alone give.
    EXPECT_EQ(
        "404 > https://example.org/x\r\n\r\n\r\nindex.htm\r\nguide.htm\r\n",
        fs_.Contents("sitemap.txt"));
  }

  RunOptions options;
  options.check = true;
  options.fragments = false;
  options.ignores = {"js/**"};
  // The GitHub format prefixes each path with site_dir and gives each kind its own level: error,
  // warning or notice.
  options.check_format.github = true;
  options.check_format.site_dir = "public";
  EXPECT_EQ(
      "::error file=public/index.htm,line=3,title=broken resource::big.png\n"
      "::warning file=public/index.htm,line=5,title=letter case "
      "differs::Style.CSS names style.css\n"
      "::notice file=public/lost.htm::orphan page (no link reaches it)\n"
      "0 broken links to 0 missing targets on 0 pages; 0 broken "
      "fragments; 1 broken resources; 1 letter-case mismatches; 1 orphan "
      "pages; 1 external links not checked\n",
      Run(options).check_text);
}

// The site's _redirects file: a link to a rule's source is no broken link,
// its fragment is judged where the rule leads, and each target inside the
// site is checked as a link of the file.
TEST_F(RunDriverTest, TheRedirectsFileLeadsLinksOn) {
  fs_.AddFile("_redirects",
              "# moved\n"
              "/old.html /new.html 301\n"
              "/gone.html /nowhere.html\n"
              "/blog/* /posts/:splat\n"
              "/ext https://other.example/\n");
  fs_.AddFile("index.htm",
              "<a href=old.html#top><a href=OLD.html#x><a href=old.html#s>\n"
              "<a href=blog/a.html><a href=gone.html><a href=new.html>",
              kStamp);
  fs_.AddFile("new.html", "<p id=s>", kStamp);
  RunOptions options;
  options.check = true;
  const RunOutcome outcome = Run(options);
  EXPECT_EQ(
      "_redirects:3: broken link: /nowhere.html\n"
      "index.htm:1: broken fragment: OLD.html#x\n"
      "index.htm:2: broken link: blog/a.html\n"
      "2 broken links to 2 missing targets on 1 pages; 1 broken "
      "fragments; 0 broken resources; 0 letter-case mismatches; 0 orphan "
      "pages; 0 external links not checked\n",
      outcome.check_text);
  // The lists are the designed ones: the sources name no file.
  EXPECT_EQ(
      "404 > blog\\a.html\r\n404 > gone.html\r\n404 > old.html\r\n\r\n\r\n"
      "index.htm\r\nnew.html\r\n",
      fs_.Contents("sitemap.txt"));
}

// A refresh <meta> tag's URL is checked as a link of its page; a fragment
// link to a redirect page is judged where the redirect leads, through
// chains, but not past a redirect that names a fragment of its own nor
// around a loop forever; a redirect page is never an orphan.
TEST_F(RunDriverTest, TheCheckFollowsRefreshRedirects) {
  fs_.AddFile("index.htm",
              "<a href=\"stub.htm#s\">\n<a href=\"stub.htm#nowhere\">\n"
              "<a href=\"chain.htm#s\">\n<a href=\"own.htm#x\">\n"
              "<a href=stub2.htm> <a href=\"loop1.htm#a\"> <a href=loop2.htm>\n"
              "<a href=new.htm> <a href=away.htm#a>",
              kStamp);
  // The meta tag is on the second line of each stub, which is the line broken targets of a stub
  // are reported at.
  const auto refresh = [](std::string_view to) {
    return "<title>moved</title>\n<meta http-equiv=\"refresh\" "
           "content=\"0; url=" +
           std::string(to) + "\">";
  };
  fs_.AddFile("stub.htm", refresh("new.htm"), kStamp);
  fs_.AddFile("chain.htm", refresh("stub.htm"), kStamp);
  // A redirect to a fragment of its own stops the judgement, so own.htm#x is not reported.
  fs_.AddFile("own.htm", refresh("new.htm#s"), kStamp);
  fs_.AddFile("stub2.htm", refresh("missing.htm"), kStamp);
  // The two pages redirect to each other: loop1.htm#a is reported broken rather than followed
  // forever.
  fs_.AddFile("loop1.htm", refresh("loop2.htm"), kStamp);
  fs_.AddFile("loop2.htm", refresh("loop1.htm"), kStamp);
  // No link reaches old.htm, but as a redirect page it is not an orphan.
  fs_.AddFile("old.htm", refresh("new.htm"), kStamp);
  // Its redirect leaves the site, so away.htm#a is not reported.
  fs_.AddFile("away.htm", refresh("https://example.org/away"), kStamp);
  fs_.AddFile("lost.htm", "", kStamp);
  fs_.AddFile("new.htm", "<p id=s>", kStamp);
  RunOptions options;
  options.check = true;
  const RunOutcome outcome = Run(options);
  EXPECT_EQ(
      "index.htm:2: broken fragment: stub.htm#nowhere\n"
      "index.htm:5: broken fragment: loop1.htm#a\n"
      "stub2.htm:2: broken link: missing.htm\n"
      "lost.htm: orphan page (no link reaches it)\n"
      "1 broken links to 1 missing targets on 1 pages; 2 broken "
      "fragments; 0 broken resources; 0 letter-case mismatches; 1 orphan "
      "pages; 0 external links not checked\n",
      outcome.check_text);
  // The crawl does not follow a redirect: the lists are the anchors'.
  EXPECT_EQ(std::string::npos, fs_.Contents("sitemap.txt").find("missing"));
}

// A source listing gives each line an id; a link to a range of its lines
// names the first.
TEST_F(RunDriverTest, ARangeOfLinesNamesItsFirstLine) {
  // A range counts only when both ends share a form: 88-90 and L5-L9 name the ids 88 and L5, while
  // 89-90 names the missing 89 and the mixed or non-numeric ranges are broken.
  fs_.AddFile("index.htm",
              "<a href=src.htm#88-90> <a href=src.htm#L5-L9>\n"
              "<a href=src.htm#89-90> <a href=src.htm#88-L90> "
              "<a href=src.htm#L5-9> <a href=src.htm#8a-9>",
              kStamp);
  fs_.AddFile("src.htm", "<span id=88>88</span><a id=L5>", kStamp);
  RunOptions options;
  options.check = true;
  EXPECT_EQ(
      "index.htm:2: broken fragment: src.htm#89-90\n"
      "index.htm:2: broken fragment: src.htm#88-L90\n"
      "index.htm:2: broken fragment: src.htm#L5-9\n"
      "index.htm:2: broken fragment: src.htm#8a-9\n"
      "0 broken links to 0 missing targets on 0 pages; 4 broken "
      "fragments; 0 broken resources; 0 letter-case mismatches; 0 orphan "
      "pages; 0 external links not checked\n",
      Run(options).check_text);
}

// Most hrefs of missing targets are kept as their links' texts, less the
// folder of their page: each comes back as written.
TEST_F(RunDriverTest, HrefsOfMissingTargetsComeBackAsWritten) {
  // Eleven links reach nine missing targets because gone.htm and /docs/a/gone.htm name one file,
  // as do s p.htm and s%20p.htm; each line keeps the href as written.
  fs_.AddFile("index.htm", "<a href=docs/a/b.htm>", kStamp);
  fs_.AddFile("docs/a/b.htm",
              "<a href=gone.htm><a href=x/Gone.htm><a href=./y.htm>"
              "<a href=../../z.htm><a href=\"s p.htm\"><a href=s%20p.htm>"
              "<a href=\"x\\w.htm\"><a href=/docs/a/gone.htm>\n"
              "<a href=../Q.htm><a href=../c/d.htm><a href=../../../w.htm>",
              kStamp);
  for (const ThreadUse threads : {ThreadUse::kOff, ThreadUse::kAlways}) {
    threads_ = threads;
    RunOptions options;
    options.check = true;
    EXPECT_EQ(
        "docs/a/b.htm:1: broken link: gone.htm\n"
        "docs/a/b.htm:1: broken link: x/Gone.htm\n"
        "docs/a/b.htm:1: broken link: ./y.htm\n"
        "docs/a/b.htm:1: broken link: ../../z.htm\n"
        "docs/a/b.htm:1: broken link: s p.htm\n"
        "docs/a/b.htm:1: broken link: s%20p.htm\n"
        "docs/a/b.htm:1: broken link: x\\w.htm\n"
        "docs/a/b.htm:1: broken link: /docs/a/gone.htm\n"
        "docs/a/b.htm:2: broken link: ../Q.htm\n"
        "docs/a/b.htm:2: broken link: ../c/d.htm\n"
        "docs/a/b.htm:2: broken link: ../../../w.htm\n"
        "11 broken links to 9 missing targets on 1 pages; 0 broken "
        "fragments; 0 broken resources; 0 letter-case mismatches; 0 orphan "
        "pages; 0 external links not checked\n",
        Run(options).check_text);
  }
}

// A site built for http://example.org/blog/: its links name /blog/...
TEST_F(RunDriverTest, ASiteServedBelowItsHostsRoot) {
  fs_.AddFile("index.html",
              "<a href=\"/blog/about/\"><a href=\"/blog/posts/\">"
              "<a href=\"/tags.html\">",
              kStamp);
  // /blog/ is the base path, so this link reaches the site's own start page.
  fs_.AddFile("about/index.html", "<a href=\"/blog/\">", kStamp);
  // The base path matches regardless of letter case: /Blog/posts/first/ reaches
  // posts/first/index.html.
  fs_.AddFile("posts/index.html", "<a href=\"/Blog/posts/first/\">", kStamp);
  fs_.AddFile("posts/first/index.html", "", kStamp);
  RunOptions options;
  options.check = true;
  options.base_url = "http://example.org/blog/";
  const RunOutcome outcome = Run(options);
  EXPECT_EQ(0u, outcome.broken);
  EXPECT_EQ(4, outcome.pages);
  // /tags.html lies outside the base path, so it is an external address: listed as 404 in full but
  // not counted as broken.
  EXPECT_EQ(
      "404 > http://example.org/tags.html\r\n\r\n\r\nindex.html\r\n"
      "about\\index.html\r\nposts\\index.html\r\nposts\\first\\index.html\r\n",
      fs_.Contents("sitemap.txt"));
}

// Pages are named as the site names them: by their folder's URL when a
// folder link first reached them or their canonical link names them so;
// redirect stubs get no entry; language alternates name the entries of
// their translations.
TEST_F(RunDriverTest, LocationsAsTheSiteNamesItsPages) {
  // about/ is named by its folder URL because a folder link reached it; Guide keeps its file URL
  // because its canonical link says so; faq is named by its folder although a file link reached
  // it.
  fs_.AddFile("Quillon.ini", "example.org\r\n");
  fs_.AddFile("index.html",
              "<a href=\"about/\"><a href=\"Guide\"><a href=\"faq/index.html\">"
              "<a href=\"news/\"><a href=\"old/\"><a href=\"en/\">",
              kStamp);
  fs_.AddFile("about/index.html", "", kStamp);
  // Entered by the folder, but its canonical link names its file.
  fs_.AddFile(
      "Guide/index.html",
      "<link rel=canonical href=\"http://example.org/Guide/index.html\">",
      kStamp);
  // Entered by its file, but its canonical link names its folder.
  fs_.AddFile("faq/index.html",
              "<link rel=canonical href=\"http://example.org/faq/\">", kStamp);
  fs_.AddFile("news/index.html", "<a href=\"../faq/\">", kStamp);
  // A refresh stub: it is crawled, but gets no entry unless all_pages is set.
  fs_.AddFile("old/index.html",
              "<meta http-equiv=\"refresh\" content=\"0; url=../news/\">",
              kStamp);
  // Alternates resolve to the entries of their pages: ../de/ names de/index.html because the
  // anchor reached that page by its file, the absolute https link names the http entry, the other
  // site's fr address and the stub's it address give no alternate.
  fs_.AddFile("en/index.html",
              "<link rel=alternate hreflang=en href=\"/en/\">"
              "<link rel=alternate hreflang=de href=\"../de/\">"
              "<link rel=alternate hreflang=\"x-default\" "
              "href=\"https://example.org/en/\">"
              "<link rel=alternate hreflang=fr href=\"https://example.fr/\">"
              "<link rel=alternate hreflang=it href=\"../old/\">"
              "<a href=\"../de/index.html\">",
              kStamp);
  fs_.AddFile("de/index.html",
              "<link rel=alternate hreflang=en href=\"../en/\">"
              "<link rel=alternate hreflang=de href=\"\">",
              kStamp);
  const auto alternate = [](const std::string& language,
                            const std::string& href) {
    return "<xhtml:link rel=\"alternate\" hreflang=\"" + language +
           "\" href=\"" + href + "\"/>\r\n";
  };
  const auto with_alternates = [](std::string entry,
                                  const std::string& alternates) {
    // The offset 8 is the length of "</url>\r\n", so the alternates go just before the closing
    // tag.
    return entry.insert(entry.size() - 8, alternates);
  };
  const std::string base = "http://example.org/";
  // Seven entries: every page but the refresh stub old/.
  EXPECT_EQ(7, Run().pages);
  EXPECT_EQ(std::string(kSitemapHeaderWithAlternates) + "\r\n" +
                Entry(base, "1.0") + Entry(base + "about/", "0.5") +
                Entry(base + "Guide/index.html", "0.5") +
                Entry(base + "faq/", "0.5") + Entry(base + "news/", "0.5") +
                with_alternates(Entry(base + "en/", "0.5"),
                                alternate("en", base + "en/") +
                                    alternate("de", base + "de/index.html") +
                                    alternate("x-default", base + "en/")) +
                with_alternates(Entry(base + "de/index.html", "0.5"),
                                alternate("en", base + "en/") +
                                    alternate("de", base + "de/index.html")) +
                "</urlset>\r\n",
            fs_.Contents("sitemap.xml"));
  EXPECT_TRUE(warnings_.empty());

  // Every page asked for: the redirect stub too, and the alternate to it.
  RunOptions options;
  options.all_pages = true;
  // With all_pages the stub gets one entry and the it alternate naming it appears once.
  EXPECT_EQ(8, Run(options).pages);
  const std::string sitemap = fs_.Contents("sitemap.xml");
  EXPECT_EQ(1u, CountOf(sitemap, "<loc>" + base + "old/</loc>"));
  EXPECT_EQ(1u, CountOf(sitemap, alternate("it", base + "old/")));

  // Without alternates the sitemap keeps its plain header.
  fs_.AddFile("en/index.html", "", kStamp);
  fs_.AddFile("de/index.html", "", kStamp);
  Run();
  EXPECT_EQ(0u, fs_.Contents("sitemap.xml")
                    .find(std::string(kSitemapHeader) + "\r\n<url>"));
}

// One warning when the pages' canonical links name the site by another
// scheme or host than the base address.
TEST_F(RunDriverTest, CanonicalLinksOnAnotherAddressAreWarnedOfOnce) {
  // The warned cases name the page's own path, /about/, under another scheme or host; a canonical
  // with a different path, a relative one or another scheme such as mailto draws no warning.
  struct Case {
    const char* base_url;
    const char* canonical;  // of about/index.html
    bool warned;
  } cases[] = {
      {"http://example.org/", "https://example.org/about/", true},
      {"https://example.org/", "http://EXAMPLE.org/about/", true},
      {"https://example.org/", "https://www.example.org/about/", true},
      {"https://example.org/docs/", "//docs.example.org/docs/about/", true},
      {"https://example.org/", "https://example.org/about/", false},
      {"https://example.org/", "HTTPS://Example.ORG/about/", false},
      {"https://example.org/", "//example.org/about/", false},
      {"https://example.org/", "about/", false},
      // Another site's page: it says nothing of this site's address.
      {"https://example.org/", "https://example.com/elsewhere.html", false},
      {"https://example.org/", "mailto:me@example.org", false},
  };
  for (const Case& c : cases) {
    // b.html carries the same canonical as about/index.html, so the single warning covers both
    // pages.
    fs_.AddFile("index.html", "<a href=about/><a href=b.html>", kStamp);
    fs_.AddFile(
        "b.html",
        "<link rel=canonical href=\"" + std::string(c.canonical) + "\">",
        kStamp);
    fs_.AddFile(
        "about/index.html",
        "<link rel=canonical href=\"" + std::string(c.canonical) + "\">",
        kStamp);
    warnings_.clear();
    RunOptions options;
    options.base_url = c.base_url;
    Run(options);
    if (!c.warned) {
      EXPECT_TRUE(warnings_.empty()) << c.canonical;
      continue;
    }
    ASSERT_EQ(1u, warnings_.size()) << c.canonical;
    EXPECT_NE(std::string::npos, warnings_[0].find("about/index.html names " +
                                                   std::string(c.canonical)))
        << warnings_[0];
    EXPECT_NE(std::string::npos, warnings_[0].find(c.base_url));
  }
}

TEST_F(RunDriverTest, LastModFromGitOrNone) {
  using namespace std::string_literals;
  fs_.AddFile("index.htm", "<a href=Old.htm><a href=new.htm>", kStamp);
  fs_.AddFile("Old.htm", "", kStamp);
  fs_.AddFile("new.htm", "", kStamp);
  // Returns the 25 characters after "<lastmod>", which is 9 long, and only when the lastmod line
  // directly follows the loc line; otherwise it returns an empty string.
  const auto stamp_of = [this](const std::string& loc) {
    const std::string xml = fs_.Contents("sitemap.xml");
    const std::size_t at = xml.find("<loc>" + loc + "</loc>\r\n");
    const std::size_t from = xml.find("<lastmod>", at);
    if (at == std::string::npos || from != xml.find("\r\n", at) + 2)
      return std::string();
    return xml.substr(from + 9, 25);
  };
  RunOptions options;
  options.lastmod = LastModSource::kGit;
  int calls = 0;
  // The fake git answers by the subcommand found among the arguments; the last reply, for any
  // other call, marks index.htm as changed.
  options.git = [&](const std::vector<std::string>& args) -> GitReply {
    ++calls;
    const auto has = [&](const char* word) {
      return std::find(args.begin(), args.end(), word) != args.end();
    };
    if (has("rev-parse")) return {"true\nfalse\n\n"s};
    // The log names Old.htm and index.htm at one commit time; new.htm is in no commit.
    if (has("log")) {
      return {
          "\0"
          "1706843045\0"
          "\n"
          "Old.htm\0"
          "index.htm\0"s};
    }
    if (has("config")) return {""s};
    return {" M index.htm\0"s};  // changed since its commit
  };
  EXPECT_EQ(3, Run(options).pages);
  // Four calls: rev-parse, log, config and the final status reply.
  EXPECT_EQ(4, calls);
  // Only Old.htm takes the commit time; index.htm changed after its commit and new.htm was never
  // committed, so both keep their file times.
  EXPECT_EQ("2024-02-02T03:04:04+00:00", stamp_of("http://mysite/Old.htm"));
  EXPECT_EQ("2024-05-01T09:07:04+00:00", stamp_of("http://mysite/"));
  EXPECT_EQ("2024-05-01T09:07:04+00:00", stamp_of("http://mysite/new.htm"));
  // Two pages, index.htm and new.htm, are counted as not committed.
  ASSERT_EQ(2u, warnings_.size());  // the guessed address, then the count
  EXPECT_NE(std::string::npos, warnings_[1].find("2 pages are not committed"));

  warnings_.clear();
  // An empty reply means the folder is not a work tree: a warning, and file times for every page.
  options.git = [](const std::vector<std::string>&) { return GitReply(); };
  EXPECT_EQ(3, Run(options).pages);
  ASSERT_EQ(2u, warnings_.size());
  EXPECT_NE(std::string::npos, warnings_[1].find("not in a git work tree"));
  EXPECT_EQ("2024-05-01T09:07:04+00:00", stamp_of("http://mysite/Old.htm"));

  options.lastmod = LastModSource::kNone;
  EXPECT_EQ(3, Run(options).pages);
  EXPECT_EQ(std::string::npos, fs_.Contents("sitemap.xml").find("lastmod"));
  // Without a lastmod source, changefreq follows the loc line directly.
  EXPECT_NE(std::string::npos,
            fs_.Contents("sitemap.xml")
                .find("<loc>http://mysite/Old.htm</loc>\r\n<changefreq>"));
}

TEST_F(RunDriverTest, NoStartPageIsAQuietEnd) {
  // Blank first line and an unknown frequency: either would warn, but no start page exists, so the
  // settings are never read and no warning appears.
  fs_.AddFile("Quillon.ini", "\r\nsometimes");  // would warn twice
  // A folder named index.htm is no start page, and page.htm is not one either.
  fs_.AddFolder("index.htm");
  fs_.AddFile("page.htm", "");
  fs_.AddFile("sitemap.xml", "old");
  const RunOutcome outcome = Run();
  EXPECT_FALSE(outcome.wrote);
  EXPECT_TRUE(warnings_.empty());
  // A quiet end neither replaces old outputs nor creates sitemap.txt.
  EXPECT_EQ("old", fs_.Contents("sitemap.xml"));
  EXPECT_FALSE(fs_.Has("sitemap.txt"));
}

// The folder is passed over and index.html becomes the start page.
TEST_F(RunDriverTest, AFolderNamedIndexHtmIsPassedOver) {
  fs_.AddFolder("index.htm");
  fs_.AddFile("index.html", "", kStamp);
  EXPECT_EQ(1, Run().pages);
  EXPECT_EQ("\r\n\r\nindex.html\r\n", fs_.Contents("sitemap.txt"));
}

TEST_F(RunDriverTest, FailuresLeaveTheEarlierOutputs) {
  struct Case {
    const char* what;
    void (*arrange)(FakeFileSystem&);
    FailureKind kind;
    const char* file;
  } cases[] = {
      {"unreadable page", [](FakeFileSystem& fs) { fs.FailRead("a.htm", 13); },
       FailureKind::kInOutError, "a.htm"},
      {"page gone between listing and reading",
       [](FakeFileSystem& fs) { fs.FailRead("b.htm", ENOENT); },
       FailureKind::kInOutError, "b.htm"},
      {"unreadable configuration",
       [](FakeFileSystem& fs) {
         fs.AddFile("Quillon.ini", "x");
         fs.FailRead("Quillon.ini", 5);
       },
       FailureKind::kInOutError, "Quillon.ini"},
      {"page without time",
       [](FakeFileSystem& fs) {
         // The largest 64-bit time cannot be turned into a date, so the run fails with a
         // conversion error naming b.htm.
         fs.AddFile("b.htm", "", std::numeric_limits<std::int64_t>::max());
       },
       FailureKind::kConvertError, "b.htm"},
      {"sitemap.txt cannot be created",
       [](FakeFileSystem& fs) { fs.FailCreate("sitemap.txt"); },
       FailureKind::kFileCreateError, "sitemap.txt"},
      {"sitemap.xml write stops short",
       [](FakeFileSystem& fs) { fs.FailWrite("sitemap.xml"); },
       FailureKind::kStreamWriteError, "sitemap.xml"},
  };
  for (const auto& c : cases) {
    FakeFileSystem fs;
    fs.AddFile("index.htm", "<a href=a.htm><a href=b.htm>");
    fs.AddFile("a.htm", "");
    fs.AddFile("b.htm", "");
    fs.AddFile("sitemap.xml", "old xml");
    fs.AddFile("sitemap.txt", "old txt");
    c.arrange(fs);
    RunOptions options;
    try {
      RunSite(fs, collation_, options);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(c.kind, f.kind()) << c.what;
      EXPECT_EQ(c.file, f.file()) << c.what;
    }
    EXPECT_EQ("old xml", fs.Contents("sitemap.xml")) << c.what;
    EXPECT_EQ("old txt", fs.Contents("sitemap.txt")) << c.what;
    // The listing must be the five files laid out here, six with Quillon.ini; any temporary output
    // file left behind would make it longer.
    EXPECT_EQ(fs.Has("Quillon.ini") ? 6u : 5u, fs.ListFolder("")->size())
        << c.what << ": a temporary file was left";
  }
}

TEST_F(RunDriverTest, LargeSitesGetNumberedFilesAndStaleOnesGo) {
  fs_.AddFile("index.htm", "<a href=a.htm><a href=b.htm><a href=c.htm>",
              kStamp);
  for (const char* p : {"a.htm", "b.htm", "c.htm"}) fs_.AddFile(p, "", kStamp);
  fs_.AddFile("sitemap-3.xml", "stale");
  fs_.AddFile("sitemap-7.xml", "stale");
  // Two entries a file: the four pages fill sitemap-1.xml and sitemap-2.xml in crawl order, and
  // sitemap.xml becomes the index naming them.
  limits_.max_entries = 2;
  EXPECT_EQ(4, Run().pages);
  EXPECT_EQ(Sitemap(Entry("http://mysite/", "1.0") +
                    Entry("http://mysite/a.htm", "0.5")),
            fs_.Contents("sitemap-1.xml"));
  EXPECT_EQ(Sitemap(Entry("http://mysite/b.htm", "0.5") +
                    Entry("http://mysite/c.htm", "0.5")),
            fs_.Contents("sitemap-2.xml"));
  EXPECT_NE(std::string::npos,
            fs_.Contents("sitemap.xml").find("<sitemapindex"));
  // sitemap-3.xml and sitemap-7.xml lie beyond the two files written, so both are removed as
  // stale.
  EXPECT_FALSE(fs_.Has("sitemap-3.xml"));
  EXPECT_FALSE(fs_.Has("sitemap-7.xml"));

  // With all four pages fitting in one file, sitemap.xml is a urlset again and both numbered files
  // go.
  limits_ = SitemapLimits();  // everything fits again: no numbered file stays
  Run();
  EXPECT_FALSE(fs_.Has("sitemap-1.xml"));
  EXPECT_FALSE(fs_.Has("sitemap-2.xml"));
  EXPECT_NE(std::string::npos, fs_.Contents("sitemap.xml").find("<urlset"));
}

TEST_F(RunDriverTest, LeftoversOfAKilledRunGoUnderTheLock) {
  const char* leftovers[] = {
      ".sitemap.xml.quillon-tmp-Ab12Cd", ".sitemap.txt.quillon-tmp-000001",
      ".sitemap.xml.x1Y2z3"};  // as earlier versions named them
  // Kept: a dotted name with another suffix, a name without the leading dot, and a match inside a
  // subfolder; only the folder's own top-level files are cleared.
  const char* kept[] = {".sitemap.xml.notes", "sitemap.xml.quillon-tmp-Ab12Cd",
                        "docs/.sitemap.xml.quillon-tmp-Ab12Cd"};
  fs_.AddFile("index.htm", "", kStamp);
  for (const char* name : leftovers) fs_.AddFile(name, "part");
  for (const char* name : kept) fs_.AddFile(name, "mine");
  // The lock is held at first, so the run warns that it is waiting, then takes the lock once.
  fs_.HoldLockElsewhere();
  Run();
  EXPECT_EQ(1, fs_.locks_taken());
  for (const char* name : leftovers) EXPECT_FALSE(fs_.Has(name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs_.Has(name)) << name;
  ASSERT_FALSE(warnings_.empty());
  EXPECT_NE(std::string::npos, warnings_.back().find("waiting"));
}

// With an output folder the site folder is only read: the outputs, the
// lock, the temporary files and the leftovers of a killed run are all in
// the output folder; locations and the report are as without it.
TEST_F(RunDriverTest, AnOutputFolderTakesTheOutputsAndTheLock) {
  fs_.AddFile("index.htm", "<a href=a.htm><a href=gone.htm>", kStamp);
  fs_.AddFile("a.htm", "", kStamp);
  // A first run in the site folder gives the reference outputs the output-folder run must
  // reproduce.
  Run();
  const std::string sitemap = fs_.Contents("sitemap.xml");
  const std::string report = fs_.Contents("sitemap.txt");
  fs_.Remove("sitemap.xml");
  fs_.Remove("sitemap.txt");
  // A leftover-looking file in the site folder must survive: leftovers are cleared only where the
  // outputs go.
  fs_.AddFile(".sitemap.xml.quillon-tmp-Ab12Cd", "not ours to remove");
  const int locks_before = fs_.locks_taken();

  FakeFileSystem out;
  out.AddFile(".sitemap.xml.quillon-tmp-Ab12Cd", "part");
  // The out folder starts empty of sitemaps, so the former sitemap-2.xml is stale there and is
  // removed.
  out.AddFile("sitemap-2.xml", "stale");
  out.HoldLockElsewhere();
  RunOptions options;
  options.output_fs = &out;
  options.output_name = "out";
  Run(options);
  EXPECT_EQ(sitemap, out.Contents("sitemap.xml"));
  EXPECT_EQ(report, out.Contents("sitemap.txt"));
  EXPECT_FALSE(out.Has(".sitemap.xml.quillon-tmp-Ab12Cd"));
  EXPECT_FALSE(out.Has("sitemap-2.xml"));
  EXPECT_EQ(1, out.locks_taken());
  // The site folder's lock count is unchanged, so no lock was taken on it.
  EXPECT_EQ(locks_before, fs_.locks_taken());
  EXPECT_FALSE(fs_.Has("sitemap.xml"));
  EXPECT_FALSE(fs_.Has("sitemap.txt"));
  EXPECT_TRUE(fs_.Has(".sitemap.xml.quillon-tmp-Ab12Cd"));
  ASSERT_FALSE(warnings_.empty());
  // Messages about the lock name the output folder by output_name.
  EXPECT_NE(std::string::npos,
            warnings_.back().find("lock of the folder out;"));
}

TEST_F(RunDriverTest, ALockHeldPastTheWaitFailsAndReplacesNothing) {
  fs_.AddFile("index.htm", "<a href=a.htm>", kStamp);
  fs_.AddFile("a.htm", "", kStamp);
  fs_.AddFile("sitemap.xml", "old");
  fs_.HoldLockForever();
  // With a wait of zero the failure comes at once with no waiting message; with five seconds the
  // waiting message comes once before the failure.
  for (const int seconds : {0, 5}) {
    SCOPED_TRACE(seconds);
    warnings_.clear();
    RunOptions options;
    options.site_name = "my site";
    options.wait = std::chrono::seconds(seconds);
    try {
      Run(options);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(FailureKind::kFileCreateError, f.kind());
      // The failure's cause names the folder as site_name gives it, not by any path.
      EXPECT_NE(std::string::npos,
                f.cause().find(
                    "another process holds the lock of the folder my site"))
          << f.cause();
    }
    EXPECT_EQ("old", fs_.Contents("sitemap.xml"));
    EXPECT_FALSE(fs_.Has("sitemap.txt"));
    // Waited for: said once, before the wait. Not waited for: nothing said
    // but the failure.
    const auto said = std::count_if(
        warnings_.begin(), warnings_.end(), [](const std::string& w) {
          return w.find(
                     "another process holds the lock of the folder my site; "
                     "waiting up to") == 0;
        });
    EXPECT_EQ(seconds > 0 ? 1 : 0, said);
  }
}

TEST_F(RunDriverTest, AFolderThatCannotBeListedIsAFailureNotTheQuietEnd) {
  fs_.AddFile("index.htm", "", kStamp);
  // An unlistable site folder cannot be told apart from one with no start page by the listing, so
  // it is a failure rather than the quiet end.
  fs_.FailList("");
  RunOptions options;
  options.site_name = "site";
  try {
    Run(options);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kInOutError, f.kind());
    EXPECT_EQ("site", f.file());
  }
  EXPECT_FALSE(fs_.Has("sitemap.xml"));
}

TEST_F(RunDriverTest, WithoutALockNoTemporaryFileIsTakenForALeftover) {
  fs_.AddFile("index.htm", "", kStamp);
  fs_.AddFile(".sitemap.xml.quillon-tmp-Ab12Cd", "another run's");
  // With no lock on offer another run may be writing, so a file that looks like its temporary file
  // is left alone; the outputs are still written.
  fs_.OfferNoLock();
  Run();
  EXPECT_TRUE(fs_.Has(".sitemap.xml.quillon-tmp-Ab12Cd"));
  EXPECT_TRUE(fs_.Has("sitemap.xml"));
}

TEST_F(RunDriverTest, ReportLinesCannotBeForged) {
  // Percent-encoded and character-reference CR and LF in hrefs: in sitemap.txt they stay as %0D
  // and %0A, so no href can start a line of its own that reads as another 404 entry.
  fs_.AddFile("index.htm",
              "<a href=\"a%0D%0A404%20%3E%20forged.htm\">"
              "<a href=\"nofile%0D%0A404%20%3E%20forged.htm\">"
              "<a href=\"x&#13;&#10;y.htm\"><a href=\"cr%0D.htm\">",
              kStamp);
  // A file whose name holds CR LF: the first link reaches it after decoding, and the page list
  // names it with %0D%0A.
  fs_.AddFile("a\r\n404 > forged.htm", "<a href=\"lf%0a.htm\">", kStamp);
  Run();
  // The lower-case %0a of lf%0a.htm is listed as %0A; only CR and LF are encoded in sitemap.txt,
  // while the sitemap location also encodes the space and the greater-than sign.
  EXPECT_EQ(
      "404 > cr%0D.htm\r\n"
      "404 > lf%0A.htm\r\n"
      "404 > nofile%0D%0A404 > forged.htm\r\n"
      "404 > x%0D%0Ay.htm\r\n"
      "\r\n\r\n"
      "index.htm\r\n"
      "a%0D%0A404 > forged.htm\r\n",
      fs_.Contents("sitemap.txt"));
  EXPECT_NE(
      std::string::npos,
      fs_.Contents("sitemap.xml")
          .find("<loc>http://mysite/a%0D%0A404%20%3E%20forged.htm</loc>"));
}

// The --check lines: a broken link where it stands, and the page files no
// link reaches (not those in folders whose names begin with "."), the same
// with threads or without.
TEST_F(RunDriverTest, TheCheckFindsOrphansWithThreadsOnOrOff) {
  // docs/index.htm is reached by a folder link; docs/lost.html and lost.php are orphans, and
  // .hidden/lost.htm is skipped for its dotted folder.
  fs_.AddFile("index.htm", "<a href=a.htm>\n<a href=gone.htm>", kStamp);
  fs_.AddFile("a.htm", "<a href=docs/>", kStamp);
  fs_.AddFile("docs/index.htm", "", kStamp);
  fs_.AddFile("docs/lost.html", "", kStamp);
  fs_.AddFile("lost.php", "", kStamp);
  fs_.AddFile(".hidden/lost.htm", "", kStamp);
  for (const ThreadUse threads : {ThreadUse::kOff, ThreadUse::kAlways}) {
    threads_ = threads;
    RunOptions options;
    options.check = true;
    const RunOutcome outcome = Run(options);
    const std::string label = std::to_string(static_cast<int>(threads));
    // Only the one broken link counts; the orphans do not.
    EXPECT_EQ(1u, outcome.broken) << label;
    EXPECT_EQ(
        "index.htm:2: broken link: gone.htm\n"
        "docs/lost.html: orphan page (no link reaches it)\n"
        "lost.php: orphan page (no link reaches it)\n"
        "1 broken links to 1 missing targets on 1 pages; 0 broken fragments; 0 "
        "broken resources; 0 letter-case "
        "mismatches; 2 orphan pages; 0 external links not checked\n",
        outcome.check_text)
        << label;
  }
}

// Threads only make the run faster: a site crawled, reported and written
// with every second thread, and with none, gives the same files, and a
// failure anywhere is the same failure and leaves the earlier files.
TEST_F(RunDriverTest, ThreadsOnOrOffGiveTheSameFilesAndFailures) {
  const auto make_site = [](FakeFileSystem& fs) {
    std::string index;
    for (int i = 0; i < 300; ++i) {
      const std::string n = std::to_string(i);
      index += "<a href=p" + n + ".htm>";
      // Each page links a capitalised spelling of another page, a missing page in x/, an external
      // address and a ../ link; the stamps differ by two seconds in four steps, so lastmod values
      // vary across the site.
      fs.AddFile("p" + n + ".htm",
                 "<a href=P" + std::to_string(i * 7 % 300) +
                     ".HTM><a href=x/gone" + std::to_string(i % 11) +
                     ".htm><a href=http://e/" + std::to_string(i % 13) +
                     "><a href=../p" + std::to_string(i * 3 % 300) + ".htm>",
                 kStamp + i % 4 * 2);
    }
    fs.AddFile("index.htm", index, kStamp);
    fs.AddFile("sitemap.xml", "old xml");
    fs.AddFile("sitemap.txt", "old txt");
  };
  // Each case runs twice, once per thread setting, and the two folders' outputs must be identical,
  // failures included.
  const struct {
    const char* what;
    void (*arrange)(FakeFileSystem&);
    const char* failed_file;  // null when the run succeeds
  } cases[] = {
      {"no failure", [](FakeFileSystem&) {}, nullptr},
      {"a page read late in the crawl",
       [](FakeFileSystem& fs) { fs.FailRead("p290.htm", 5); }, "p290.htm"},
      {"a page without time",
       [](FakeFileSystem& fs) {
         // Overwrites p150.htm with a time that cannot be converted, failing the run at that page.
         fs.AddFile("p150.htm", "", std::numeric_limits<std::int64_t>::max());
       },
       "p150.htm"},
      {"a numbered sitemap",
       [](FakeFileSystem& fs) { fs.FailCreate("sitemap-2.xml"); },
       "sitemap-2.xml"},
  };
  SitemapLimits limits;
  // 301 entries at 100 a file give sitemap-1 to sitemap-4, the last with one entry, plus the index
  // in sitemap.xml.
  limits.max_entries = 100;  // four numbered files and the index
  for (const auto& c : cases) {
    std::vector<std::string> outputs;
    for (const ThreadUse threads : {ThreadUse::kOff, ThreadUse::kAlways}) {
      const std::string label =
          std::string(c.what) + "/" + std::to_string(static_cast<int>(threads));
      FakeFileSystem fs;
      make_site(fs);
      c.arrange(fs);
      RunOptions options;
      // RunSite is called directly here, so no warning collector is set and the path always uses a
      // forward slash.
      options.executable_path = "/home/ann/mysite/quillon";
      options.limits = limits;
      options.threads = threads;
      try {
        // 301 is the 300 numbered pages plus index.htm.
        EXPECT_EQ(301, RunSite(fs, collation_, options).pages) << label;
        EXPECT_EQ(nullptr, c.failed_file) << label;
      } catch (const Failure& f) {
        // A failure in the no-failure case stops this run with the failure's message.
        ASSERT_NE(nullptr, c.failed_file) << label << ": " << f.message();
        EXPECT_EQ(c.failed_file, f.file()) << label;
        EXPECT_EQ("old xml", fs.Contents("sitemap.xml")) << label;
        EXPECT_EQ("old txt", fs.Contents("sitemap.txt")) << label;
      }
      // Every file of the folder but the pages, with its contents.
      std::string files;
      const auto entries = fs.ListFolder("");
      for (const DirEntry& entry : *entries) {
        // Pages are skipped; what remains is the outputs, whose names and contents must match
        // across the two runs.
        if (entry.name.ends_with(".htm")) continue;
        // Nor a temporary file, of a file written ahead either.
        EXPECT_FALSE(IsTemporaryFileName(entry.name)) << label;
        files += entry.name + ":" + fs.Contents(entry.name) + "\n";
      }
      outputs.push_back(files);
    }
    // outputs holds one listing per thread setting, kOff first, and they must match.
    EXPECT_EQ(outputs[0], outputs[1]) << c.what;
  }
}

}  // namespace
}  // namespace quillon
