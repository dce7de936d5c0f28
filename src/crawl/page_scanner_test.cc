#include "crawl/page_scanner.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "crawl/list_recorder.h"
#include "crawl/page_loader.h"
#include "crawl/page_reader.h"
#include "platform/fake_file_system.h"
#include "platform/threads.h"
#include "text/case_table.h"
#include "text/failure.h"
#include "text/string_list_testing.h"

namespace quillon {
namespace {

std::vector<std::string> Hrefs(const std::string& text) {
  std::vector<std::string> hrefs;
  ForEachAnchorHrefAt(
      text, [&](std::string_view h, const char*) { hrefs.emplace_back(h); });
  return hrefs;
}

TEST(AnchorWalk, FindsAnchorsAsTheScannerSeesThem) {
  struct Case {
    std::string text;
    std::vector<std::string> hrefs;
  } cases[] = {
      {"<a href=a.htm><A HREF=b.htm>", {"a.htm", "b.htm"}},
      // A blank, "/" or ">" ends the name; the href needs a blank before it.
      {"<a\thref=a.htm><a>x</a><a/><abbr href=x>", {"", "", ""}},
      {"<a href=\"x\" <a href=y>", {"x"}},  // "<a " inside a tag is skipped
      {"<a href=\"a>b.htm\" title='>'>", {"a>b.htm"}},  // ">" inside quotes
      {"x <a href=\"tail.htm\"", {"tail.htm"}},         // no ">" up to the end
      {"<a name=top><a href=#x>", {"", "#x"}},
      {"<meta HTTP-EQUIV=\"Refresh\" content=\"0\"><a href=x>", {}},
      {"<a href=x><META http-equiv=\"refresh\">", {}},  // anywhere on the page
      {"<meta  HTTP-EQUIV=\"Refresh\"><a href=x>", {"x"}},  // two blanks
      {"<meta HTTP-EQUIV='Refresh'><a href=x>", {"x"}},
      {"<!-- <meta HTTP-EQUIV=\"Refresh\"> --><a href=x>", {"x"}},  // no tag
      {"<meta name=x HTTP-EQUIV=\"Refresh\"><a href=x>", {"x"}},
      {"<a ", {""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.hrefs, Hrefs(c.text)) << c.text;
}

// What a browser never reads as a tag holds no anchor.
TEST(AnchorWalk, CommentsAndScriptsHoldNoAnchors) {
  struct Case {
    std::string text;
    std::vector<std::string> hrefs;
  } cases[] = {
      {"<!-- <a href=\"old.htm\">old</a> --><a href=new.htm>", {"new.htm"}},
      {"<!--><a href=a.htm><!---><a href=b.htm>", {"a.htm", "b.htm"}},
      {"<!-- x -- <a href=a.htm> --!> <a href=b.htm> --><a href=c.htm>",
       {"c.htm"}},
      {"<!-- never closed <a href=a.htm>", {}},
      {"<!DOCTYPE html><!x><a href=a.htm>", {"a.htm"}},
      {"<script>var s = '<a href=\"js.htm\">x</a>';</script><a href=b.htm>",
       {"b.htm"}},
      {"<SCRIPT type=x>'</scripts><a href=a.htm>'</Script ><a href=b.htm>",
       {"b.htm"}},
      {"<script src='x>'><a href=a.htm></script/><a href=b.htm>", {"b.htm"}},
      {"<script>if (a <b) {}</script><a href=b.htm>", {"b.htm"}},
      {"<scripts><a href=a.htm>", {"a.htm"}},
      {"<style>a::after{content:'<a href=x>'}</style><a href=b.htm>",
       {"b.htm"}},
      {"<textarea><a href=a.htm></textarea><a href=b.htm>", {"b.htm"}},
      {"<title><a href=a.htm></title><a href=b.htm>", {"b.htm"}},
      {"<xmp><a href=a.htm></xmp><iframe><a href=b.htm></iframe>"
       "<noembed><a href=c.htm></noembed><noframes><a href=d.htm></noframes>"
       "<a href=e.htm>",
       {"e.htm"}},
      {"<script><!-- <a href=a.htm></script><a href=b.htm>", {"b.htm"}},
      {"<script> never closed <a href=a.htm>", {}},
      {"<plaintext></plaintext><a href=a.htm>", {}},
      // Read as usual.
      {"<noscript><a href=a.htm></noscript><template><a href=b.htm>",
       {"a.htm", "b.htm"}},
      {"<a href=\"#envvar:<Name>_ROOT\">", {"#envvar:<Name>_ROOT"}},
      {"<p title=\"<!--\"><a href=a.htm><p title='<script>'><a href=b.htm>",
       {"a.htm", "b.htm"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.hrefs, Hrefs(c.text)) << c.text;
}

// The time stamp of each page entered, in order.
class TimesLog final : public CrawlConsumer {
 public:
  void PageEntered(const EnteredPage& page) override {
    times.push_back(page.mtime);
  }
  std::vector<std::int64_t> times;
};

// Crawls `site` from `start` into the page and link lists, as the run does,
// telling `more` too. `names` must outlive the lists' items.
void CrawlInto(SiteFolder& site, const std::string& start, CrawlNames& names,
               StringList& pages, StringList& links,
               std::vector<CrawlConsumer*> more = {},
               ThreadUse threads = ThreadUse::kAuto, bool locate = false) {
  ListRecorder lists(names, pages, links);
  more.insert(more.begin(), &lists);
  CrawlOptions options;
  options.threads = threads;
  options.locate = locate;
  ScanPage(site, start, options, names, more);
}

class PageScannerTest : public ::testing::Test {
 protected:
  void Crawl(const std::string& start = "index.htm",
             std::vector<CrawlConsumer*> more = {}, bool locate = false) {
    CrawlInto(site_, start, names_, pages_, links_, std::move(more),
              ThreadUse::kAuto, locate);
  }
  FakeFileSystem fs_;
  SiteFolder site_{fs_};
  CrawlNames names_;
  ByteOrderCollation collation_;
  StringList pages_{collation_};
  StringList links_{collation_};
  void SetUp() override { links_.SetSorted(true); }
};

TEST_F(PageScannerTest, CrawlOrderIsDepthFirst) {
  fs_.AddFile("index.htm", "<a href=a.htm> <a href=b.htm>");
  fs_.AddFile("a.htm", "<a href=index.htm>");
  fs_.AddFile("b.htm", "");
  Crawl();
  EXPECT_EQ((std::vector<std::string>{"index.htm", "a.htm", "b.htm"}),
            ListItems(pages_));
  EXPECT_EQ((std::vector<std::string>{"index.htm", "a.htm", "b.htm"}),
            fs_.read_log());
}

TEST_F(PageScannerTest, NestedPagesAreScannedBeforeTheNextAnchor) {
  fs_.AddFile("index.htm", "<a href=a.htm><a href=c.htm><a href=HTTP://Z>");
  fs_.AddFile("a.htm", "<a href=b.htm><a href=http://z>");
  fs_.AddFile("b.htm", "<a href=c.htm>");
  fs_.AddFile("c.htm", "<a href=a.htm>");
  Crawl();
  EXPECT_EQ((std::vector<std::string>{"index.htm", "a.htm", "b.htm", "c.htm"}),
            ListItems(pages_));
  // The external link met first is the one kept.
  EXPECT_EQ((std::vector<std::string>{"http://z"}), ListItems(links_));
}

TEST_F(PageScannerTest, ListsWhatTheLinksFind) {
  fs_.AddFile("index.htm",
              "<a href=\"Docs/Guide.htm\">\r\n<a\r\nhref=\"#top\">"
              "<a href=\"page.php?id=1\"><a href=\"https://example.com/x#y\">"
              "<a href=\"Missing.HTM\"><a href=\"missing.htm\">"
              "<a href=\"picture.png\"><a href=\"UPPER.HTM\">");
  fs_.AddFile("Docs/guide.htm",
              "<a href=\"#top\"> <a href=\"../../../x.htm\">"
              "<a href=\"sub/../..page.htm\">");
  fs_.AddFile("page.php", "");
  fs_.AddFile("picture.png", "");
  fs_.AddFile("upper.htm", "");
  fs_.AddFile("x.htm", "");
  Crawl();
  EXPECT_EQ((std::vector<std::string>{"index.htm", "docs\\guide.htm", "x.htm",
                                      "page.php"}),
            ListItems(pages_));
  EXPECT_EQ((std::vector<std::string>{"docs\\..page.htm",
                                      "https://example.com/x", "missing.htm"}),
            ListItems(links_));
  // The page is read under the path as linked; the list holds it lower-cased.
  EXPECT_EQ("Docs/guide.htm", fs_.read_log()[1]);
}

TEST_F(PageScannerTest, SameFileUnderTwoSpellingsIsOnePage) {
  fs_.AddFile("index.htm",
              "<a href=Page.htm><a href=./page.htm><a href=PAGE.htm>");
  fs_.AddFile("page.htm", "<a href=index.htm>");
  Crawl();
  EXPECT_EQ((std::vector<std::string>{"index.htm", "page.htm"}),
            ListItems(pages_));
  EXPECT_EQ(2u, fs_.read_log().size());
}

TEST_F(PageScannerTest, RefreshPageStaysButGivesNothing) {
  fs_.AddFile("index.htm", "<a href=r.htm>");
  fs_.AddFile("r.htm",
              "<meta HTTP-EQUIV=\"Refresh\" content=\"0; url=x.htm\">\n"
              "<a href=x.htm>");
  fs_.AddFile("x.htm", "");
  Crawl();
  EXPECT_EQ((std::vector<std::string>{"index.htm", "r.htm"}),
            ListItems(pages_));
}

// Pages are read ahead under the first spelling met in whatever order the
// reading takes; the crawl must still read each page under the spelling
// that its depth-first walk meets first. Here the two spellings lead to
// different folders.
TEST_F(PageScannerTest, APageIsReadUnderTheSpellingTheWalkMeetsFirst) {
  fs_.AddFile("index.htm", "<a href=a.htm><a href=docs/b.htm>");
  fs_.AddFile("a.htm", "<a href=Docs/b.htm>");
  fs_.AddFile("Docs/b.htm", "<a href=upper.htm>", 1000);
  fs_.AddFile("docs/b.htm", "<a href=lower.htm>", 2000);
  fs_.AddFile("Docs/upper.htm", "", 3000);
  fs_.AddFile("docs/lower.htm", "", 4000);
  TimesLog log;
  Crawl("index.htm", {&log});
  EXPECT_EQ((std::vector<std::string>{"index.htm", "a.htm", "docs\\b.htm",
                                      "docs\\upper.htm"}),
            ListItems(pages_));
  EXPECT_EQ(
      (std::vector<std::int64_t>{FakeFileSystem::kDefaultTime,
                                 FakeFileSystem::kDefaultTime, 1000, 3000}),
      log.times);
  EXPECT_TRUE(ListItems(links_).empty());
}

TEST_F(PageScannerTest, SpecialFilesAndFoldersAreNeverRead) {
  fs_.AddFile("index.htm",
              "<a href=fifo.htm><a href=dir.htm><a href=dir.htm/>");
  fs_.AddOther("fifo.htm");
  fs_.AddFolder("dir.htm");
  Crawl();
  EXPECT_EQ((std::vector<std::string>{"index.htm"}), fs_.read_log());
  EXPECT_EQ((std::vector<std::string>{"dir.htm", "dir.htm\\", "fifo.htm"}),
            ListItems(links_));
}

TEST_F(PageScannerTest, AnUnreadablePageEndsTheCrawl) {
  fs_.AddFile("index.htm", "<a href=a.htm>");
  fs_.AddFile("a.htm", "");
  fs_.FailRead("a.htm", 13);
  try {
    Crawl();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kInOutError, f.kind());
    EXPECT_EQ("a.htm", f.file());
  }
}

TEST_F(PageScannerTest, BinaryAndBrokenPagesAreData) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  fs_.AddFile("index.htm", binary + "<a href=\"x\0y.htm\">" +
                               std::string(1, '\0') + "<a href=\"never closed" +
                               std::string(100000, 'q'));
  Crawl();
  EXPECT_EQ(1, pages_.Count());
}

// The crawl as the plain recursive reading of its rule: read a page, take
// its anchors in order, record each link, and enter each new page at once.
class ReferenceCrawl {
 public:
  ReferenceCrawl(FileSystem& fs, StringList& pages, StringList& links)
      : site_(fs), classifier_(site_, names_), pages_(pages), links_(links) {}

  void Run(const std::string& start) {
    pages_.Add(start);
    visited_.insert(LowerCaseText(start));
    Visit(start);
  }
  const std::vector<std::int64_t>& times() const { return times_; }

 private:
  void Visit(const std::string& path) {
    ReadBuffer buffer;
    times_.push_back(site_.fs().ReadFile(*site_.RealFilePath(path), buffer));
    std::string text(buffer.view());
    std::vector<std::string> hrefs;
    ForEachAnchorHrefAt(
        LoadPageTextWithBlanks(text.data(), text.size()),
        [&](std::string_view href, const char*) { hrefs.emplace_back(href); });
    for (const std::string& href : hrefs) {
      const Target target = classifier_.ClassifyHref(href, path);
      if (target.kind == TargetKind::kExternal ||
          target.kind == TargetKind::kMissing) {
        links_.Add(target.text);
      } else if (target.kind == TargetKind::kPage &&
                 visited_.insert(LowerCaseText(target.text)).second) {
        pages_.Add(LowerCaseText(target.text));
        Visit(target.text);
      }
    }
  }

  SiteFolder site_;
  CrawlNames names_;
  TargetClassifier classifier_;
  StringList& pages_;
  StringList& links_;
  std::set<std::string> visited_;
  std::vector<std::int64_t> times_;
};

// A random site with folders that differ only in letter case, links in
// every form and letter case, and enough pages for the reading thread to
// take part: the crawl must list exactly what the plain crawl lists.
TEST(PageScanner, MatchesThePlainDepthFirstCrawlOnRandomSites) {
  const char* folders[] = {"", "Docs/", "docs/", "sub/Deep/"};
  const char* extensions[] = {".htm", ".html", ".php", ".png"};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % n); };
    // Letter case changed here and there, but not in the extension, which
    // must match exactly for a page.
    const auto flip_case = [&](std::string s) {
      const std::size_t dot = s.rfind('.');
      for (std::size_t i = 0; i < s.size() && i < dot; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (pick(4) == 0)
          s[i] = static_cast<char>(std::isupper(c) ? std::tolower(c)
                                                   : std::toupper(c));
      }
      return s;
    };
    constexpr int kPages = 400;
    std::vector<std::string> names;
    for (int i = 0; i < kPages; ++i) {
      names.push_back(std::string(folders[pick(4)]) +
                      (pick(3) == 0 ? "P" : "p") + std::to_string(i) +
                      extensions[pick(4)]);
    }
    // The same names in both folders: which one a link reaches depends on
    // the spelling it is read under.
    for (int i = 0; i < 40; ++i) {
      names.push_back("Docs/q" + std::to_string(i) + ".htm");
      names.push_back("docs/q" + std::to_string(i) + ".htm");
    }
    names.push_back("index.htm");
    names.push_back("docs/index.html");
    FakeFileSystem fs;
    for (const std::string& name : names) {
      std::string page;
      const std::string folder = name.substr(0, name.rfind('/') + 1);
      for (int n = name == "index.htm" ? 40 : 2 + pick(8); n > 0; --n) {
        const std::string& other = names[pick(static_cast<int>(names.size()))];
        switch (pick(9)) {
          case 0:
          case 1:
          case 2:
            page += "<a href=\"/" + flip_case(other) + "\">";
            break;
          case 3:
            page += "<a href=\"../" + other + "#f\">";
            break;
          case 4:
            page += "<a href=\"" + flip_case("HTTP://Ex.com/") +
                    std::to_string(pick(30)) + "\">";
            break;
          case 5:
            page += "<a href=\"gone" + std::to_string(pick(30)) + ".htm\">";
            break;
          case 6:
            page += "<a href=\"" + flip_case("docs/") + "\">";
            break;
          default: {
            // Relative to the page's own folder, which may hold no such file.
            const std::size_t slash = other.rfind('/');
            page += "<a href=\"" + flip_case(other.substr(slash + 1)) + "?q\">";
          }
        }
      }
      fs.AddFile(name, page, 1000 + pick(5));
    }
    ByteOrderCollation collation;
    StringList expected_pages(collation), expected_links(collation);
    expected_links.SetSorted(true);
    ReferenceCrawl reference(fs, expected_pages, expected_links);
    reference.Run("index.htm");
    // Pages read on this thread alone, read ahead on a second one from the
    // start, and (by default) from the 33rd page on.
    for (const ThreadUse threads :
         {ThreadUse::kOff, ThreadUse::kAlways, ThreadUse::kAuto}) {
      const std::string label = std::to_string(seed) + "/" +
                                std::to_string(static_cast<int>(threads));
      SiteFolder site(fs);
      CrawlNames names;
      StringList pages(collation), links(collation);
      links.SetSorted(true);
      TimesLog log;
      CrawlInto(site, "index.htm", names, pages, links, {&log}, threads);
      ASSERT_GT(pages.Count(), 40) << label;  // the reading thread took part
      EXPECT_EQ(ListItems(expected_pages), ListItems(pages)) << label;
      EXPECT_EQ(ListItems(expected_links), ListItems(links)) << label;
      EXPECT_EQ(reference.times(), log.times) << label;
    }
  }
}

std::string Numbered(const char* prefix, int i, const char* suffix) {
  std::string s(prefix);
  s.append(std::to_string(i)).append(suffix);
  return s;
}

// Records what the walk tells, one line per event: pages entered, and with
// `all` every link, else those a located report names.
class EventLog final : public CrawlConsumer {
 public:
  explicit EventLog(const CrawlNames& names, bool all = false)
      : names_(names), all_(all) {}
  void PageEntered(const EnteredPage& page) override {
    files_.emplace_back(page.file);
    events.push_back("page " + std::string(page.file));
  }
  void LinkMet(const MetLink& link) override {
    const std::string_view href =
        link.href_is_text ? names_.links.Text(link.link) : link.href;
    std::string e = files_[link.page] + ":" + std::to_string(link.line) + " " +
                    std::string(href);
    switch (link.kind) {
      case TargetKind::kMissing:
        e += " missing " + std::string(names_.links.Text(link.link));
        break;
      case TargetKind::kExternal:
        e += " external " + std::string(names_.links.Text(link.link));
        break;
      case TargetKind::kPage:
        e += " page";
        break;
      case TargetKind::kFile:
        e += " file";
        break;
      case TargetKind::kSelf:
        e += " self";
        break;
    }
    if (link.case_mismatch) e += " case " + std::string(link.file);
    if (link.first) e += " first";
    const bool named = link.kind == TargetKind::kMissing ||
                       link.kind == TargetKind::kExternal || link.case_mismatch;
    if (all_ || named) events.push_back(e);
  }
  std::vector<std::string> events;

 private:
  const CrawlNames& names_;
  bool all_;
  std::vector<std::string> files_;  // of the pages entered, by number
};

TEST_F(PageScannerTest, TellsWherePagesAndLinksStand) {
  fs_.AddFile("index.htm",
              "<p>\n<a href=\"Docs/\"> <a href=\" gone.htm#x \">\r\n"
              "<a\nhref=\"http://e/&amp;\"><a href=a.htm><a href=PIC.png>");
  fs_.AddFile("docs/INDEX.htm",
              "\n\n<a href=\"../Gone.htm\"><a href=\"#top\">"
              "<a href=\"HTTP://E/&\"><a href=../index.htm>");
  fs_.AddFile("a.htm", "<a href=docs/>");
  fs_.AddFile("pic.png", "");
  fs_.AddFile("orphan.htm", "");
  CrawlNames names_before;
  StringList pages_before(collation_);
  StringList links_before(collation_);
  links_before.SetSorted(true);
  CrawlInto(site_, "index.htm", names_before, pages_before, links_before);

  EventLog log(names_);
  Crawl("index.htm", {&log}, /*locate=*/true);
  // The lists are the same with locations as without.
  EXPECT_EQ(ListItems(pages_before), ListItems(pages_));
  EXPECT_EQ(ListItems(links_before), ListItems(links_));
  // In the walk's order: the page a link enters comes right after it.
  EXPECT_EQ((std::vector<std::string>{
                "page index.htm",
                "index.htm:2 Docs/ page case docs/INDEX.htm first",
                "page docs/INDEX.htm",
                "docs/INDEX.htm:3 ../Gone.htm missing gone.htm first",
                "docs/INDEX.htm:3 HTTP://E/& external HTTP://E/& first",
                "index.htm:2 gone.htm#x missing gone.htm",
                "index.htm:3 http://e/& external http://e/&",
                "page a.htm",
                // Met again from another page: every occurrence counts.
                "a.htm:1 docs/ page case docs/INDEX.htm",
                "index.htm:4 PIC.png file case pic.png",
            }),
            log.events);
  // The files found under another name than the link's are kept: those
  // found by ignoring letter case, or through their folders. Pages found
  // under their own names are the pages entered.
  std::set<std::string> found;
  for (std::uint32_t i = 0; i < names_.files.size(); ++i) {
    found.emplace(names_.files.Get(i));
  }
  EXPECT_EQ((std::set<std::string>{"docs/INDEX.htm", "pic.png"}), found);
}

// What the walk tells of each page it enters: whether the link that entered
// it named its folder, whether it redirects, its canonical href as written
// and the local pages its language alternates name.
class PageFactsLog final : public CrawlConsumer {
 public:
  void PageEntered(const EnteredPage& page) override {
    std::string line(page.entry);
    if (page.through_folder) line += " folder";
    if (page.redirect) line += " redirect";
    if (page.canonical_href)
      line += " canonical " + std::string(*page.canonical_href);
    ForEachAlternate(
        page.alternates, [&](std::string_view language, std::string_view path) {
          line += " " + std::string(language) + "=" + std::string(path);
        });
    lines.push_back(line);
  }
  std::vector<std::string> lines;
};

TEST_F(PageScannerTest, TellsHowEachPageWasEnteredAndWhatItsTagsSay) {
  for (const ThreadUse threads : {ThreadUse::kOff, ThreadUse::kAlways}) {
    FakeFileSystem fs;
    fs.AddFile("index.htm",
               "<a href=Docs><a href=docs/index.html><a href=fr/>"
               "<a href=old.htm><a href=sub/index.html><a href=sub/>");
    fs.AddFile(
        "docs/index.html",
        "<link rel=canonical href=\"https://example.org/docs/\">"
        "<link rel=alternate hreflang=en href=\"\">"
        "<link rel=alternate hreflang=fr href=\"/fr/\">"
        "<link rel=alternate hreflang=de href=\"https://example.de/\">"
        "<link rel=alternate hreflang=it href=\"http://EXAMPLE.org/it/\">");
    fs.AddFile("fr/index.html",
               "<base href=\"../docs/\">"
               "<link rel=alternate hreflang=en href=\"../docs/\">");
    // A refresh page gives no links, and says where it leads.
    fs.AddFile("old.htm",
               "<meta http-equiv=\"refresh\" content=\"0; url=docs/\">"
               "<a href=never.htm>");
    fs.AddFile("sub/index.html", "");
    SiteFolder site(fs);
    CrawlNames names;
    StringList pages(collation_);
    StringList links(collation_);
    ListRecorder lists(names, pages, links);
    PageFactsLog log;
    CrawlOptions options;
    options.base_address = "https://example.org/";
    options.threads = threads;
    options.pages_before_second_thread = 0;
    ScanPage(site, "index.htm", options, names, {&lists, &log});
    EXPECT_EQ((std::vector<std::string>{
                  "index.htm",
                  "docs\\index.html folder canonical https://example.org/docs/"
                  " en=Docs\\index.html fr=fr\\ it=it\\",
                  "fr\\index.html folder en=docs\\",
                  "old.htm redirect",
                  // First entered by its file name.
                  "sub\\index.html",
              }),
              log.lines);
  }
}

// The links of every page are told in the walk's order; where those a
// report names stand is told when the crawl locates links.
TEST_F(PageScannerTest, TellsEveryLinkInTheWalksOrder) {
  fs_.AddFile("index.htm",
              "<a href=a.htm>\n<a href=x.png>\n<a href=#top><a href=#nowhere>"
              "<a href=gone.htm><a href=a.htm>");
  fs_.AddFile("a.htm", "<a href=gone.htm>\n<a href=index.htm>");
  fs_.AddFile("x.png", "");
  EventLog located(names_, /*all=*/true);
  Crawl("index.htm", {&located}, /*locate=*/true);
  EXPECT_EQ((std::vector<std::string>{
                "page index.htm",
                "index.htm:0  page first",
                "page a.htm",
                "a.htm:1 gone.htm missing gone.htm first",
                "a.htm:0  page",
                // A fragment-only link is judged as its page is read: only
                // one that names no element of it goes on.
                "index.htm:3 #nowhere page",
                "index.htm:3 gone.htm missing gone.htm",
                "index.htm:0  page",
            }),
            located.events);
  CrawlNames names;
  StringList pages(collation_), links(collation_);
  EventLog plain(names, /*all=*/true);
  CrawlInto(site_, "index.htm", names, pages, links, {&plain});
  EXPECT_EQ((std::vector<std::string>{
                "page index.htm",
                "index.htm:0  page first",
                "page a.htm",
                "a.htm:0  missing gone.htm first",
                "a.htm:0  page",
                "index.htm:0  missing gone.htm",
                "index.htm:0  page",
            }),
            plain.events);
}

// A page reached through a link in another letter case than its name on
// disk resolves its own links against its name on disk, as a server would:
// only the links that fail there are mismatches.
TEST_F(PageScannerTest, MismatchesAreJudgedFromThePageAsNamedOnDisk) {
  fs_.AddFile("index.htm", "<a href=DOCS/A.htm>");
  fs_.AddFile("docs/a.htm",
              "<a href=b.htm>\n<a href=B.htm>\n<a href=../index.htm>");
  fs_.AddFile("docs/b.htm", "");
  EventLog log(names_);
  Crawl("index.htm", {&log}, /*locate=*/true);
  EXPECT_EQ((std::vector<std::string>{
                "page index.htm",
                "index.htm:1 DOCS/A.htm page case docs/a.htm first",
                "page docs/a.htm",
                "page docs/b.htm",
                "docs/a.htm:2 B.htm page case docs/b.htm",
            }),
            log.events);
  EXPECT_EQ(
      (std::vector<std::string>{"index.htm", "docs\\a.htm", "docs\\b.htm"}),
      ListItems(pages_));
}

// A file system that tells which thread read each page, and holds the
// crawl's own thread at its reads until another thread has read a page:
// a reading thread that never read would stop the crawl there.
class ThreadsLog final : public FileSystem {
 public:
  explicit ThreadsLog(FileSystem& fs) : fs_(fs) {}
  std::optional<std::vector<DirEntry>> ListFolder(
      const std::string& dir) override {
    return fs_.ListFolder(dir);
  }
  std::int64_t ReadFile(const std::string& path, ReadBuffer& buffer) override {
    if (std::this_thread::get_id() == crawl_thread_) {
      std::unique_lock<std::mutex> lock(mutex_);
      read_elsewhere_.wait_for(lock, std::chrono::seconds(20),
                               [this] { return others_ > 0; });
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      ++others_;
      read_elsewhere_.notify_all();
    }
    return fs_.ReadFile(path, buffer);
  }
  bool FileExistsFollowingLinks(const std::string& path) override {
    return fs_.FileExistsFollowingLinks(path);
  }
  std::optional<std::int64_t> ModificationTime(
      const std::string& path) override {
    return fs_.ModificationTime(path);
  }
  std::string WriteTemporary(const std::string& target,
                             const std::vector<std::string>& pieces) override {
    return fs_.WriteTemporary(target, pieces);
  }
  void Rename(const std::string& from, const std::string& to) override {
    fs_.Rename(from, to);
  }
  bool Remove(const std::string& path) override { return fs_.Remove(path); }
  LockResult LockFolder(std::chrono::seconds wait,
                        const std::function<void()>& waiting) override {
    return fs_.LockFolder(wait, waiting);
  }
  int others() {
    std::lock_guard<std::mutex> lock(mutex_);
    return others_;
  }

 private:
  FileSystem& fs_;
  const std::thread::id crawl_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable read_elsewhere_;
  int others_ = 0;
};

TEST_F(PageScannerTest, LinesComeThroughTheReadAheadThread) {
  constexpr int kPages = 300;
  std::string index;
  for (int i = 0; i < kPages; ++i) index += Numbered("<a href=p", i, ".htm>\n");
  fs_.AddFile("index.htm", index);
  for (int i = 0; i < kPages; ++i) {
    fs_.AddFile(Numbered("p", i, ".htm"),
                std::string(static_cast<std::size_t>(i % 7), '\n') +
                    Numbered("<a href=m", i, ".htm>"));
  }
  ThreadsLog threads_log(fs_);
  SiteFolder site(threads_log);
  CrawlNames names;
  StringList pages(collation_), links(collation_);
  links.SetSorted(true);
  EventLog log(names);
  CrawlInto(site, "index.htm", names, pages, links, {&log}, ThreadUse::kAlways,
            /*locate=*/true);
  EXPECT_GT(threads_log.others(), 0);
  std::vector<std::string> expected{"page index.htm"};
  for (int i = 0; i < kPages; ++i) {
    const std::string page = Numbered("p", i, ".htm");
    expected.push_back("page " + page);
    expected.push_back(page + ":" + std::to_string(i % 7 + 1) + " " +
                       Numbered("m", i, ".htm") + " missing " +
                       Numbered("m", i, ".htm") + " first");
  }
  EXPECT_EQ(expected, log.events);
}

TEST_F(PageScannerTest, ADeepChainDoesNotNestOnTheCallStack) {
  constexpr int kPages = 1000000;
  fs_.AddFile("index.htm", "<a href=\"p1.htm\">");
  for (int i = 1; i < kPages; ++i) {
    std::string page = Numbered("<a href=\"p", i + 1, ".htm\">");
    page.append(Numbered("<a href=x", i % 3, ">"));
    fs_.AddFile(Numbered("p", i, ".htm"), std::move(page));
  }
  Crawl();
  ASSERT_EQ(kPages, pages_.Count());
  EXPECT_EQ("p999999.htm", pages_.Get(kPages - 1));
  EXPECT_EQ((std::vector<std::string>{"p1000000.htm", "x0", "x1", "x2"}),
            ListItems(links_));
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// With a reading thread, and without one (the crawl then reads every page
// itself when it takes it).
TEST(PageReadAhead, HandsBackPagesInTheOrderPostedAndKeepsFailures) {
  for (const bool reading_thread : {true, false}) {
    FakeFileSystem fs;
    fs.AddFile("docs/a.htm", "<a href=\"b.htm#x\"> <a href=\"http://e/\">");
    fs.AddFile("c.htm", "<a href=d.htm>");
    fs.AddFile("bad.htm", "");
    fs.FailRead("bad.htm", 5);
    PageReadAhead ahead(fs);
    const auto records = [](const ParsedPage& page) {
      std::vector<std::string> out;
      page.ForEachHref([&](const HrefRecord& record) {
        out.push_back(std::to_string(static_cast<int>(record.kind)) +
                      std::string(record.text));
      });
      return out;
    };
    std::uint32_t posted = 0;
    const auto crawl = [&] {
      // Many rounds, the ring sometimes full and sometimes nearly empty: a
      // lost wake-up between the two threads would hang here.
      for (int round = 0; round < 2000; ++round) {
        const std::uint32_t wanted = 1 + round % 3 * 8;
        while (ahead.HasFreeSlot() && ahead.in_flight() < wanted) {
          if (posted++ % 2 == 0) {
            ahead.Post("docs/a.htm", "docs\\a.htm");
          } else {
            ahead.Post("c.htm", "c.htm");
          }
        }
        // Without a reading thread nobody has begun the oldest page, and
        // taking it must not wait.
        if (!reading_thread) {
          ASSERT_TRUE(ahead.OldestReady()) << round;
        }
        const std::vector<std::string> expected =
            (posted - ahead.in_flight()) % 2 == 0
                ? std::vector<std::string>{"2docs\\b.htm", "1http://e/"}
                : std::vector<std::string>{"2d.htm"};
        ASSERT_EQ(expected, records(ahead.Oldest())) << round;
        ahead.Release();
      }
      while (ahead.in_flight() > 0) {
        ahead.Oldest();
        ahead.Release();
      }
      ahead.Post("bad.htm", "bad.htm");
      ++posted;
      const ParsedPage& bad = ahead.Oldest();
      ASSERT_TRUE(bad.failure != nullptr);
      EXPECT_THROW(std::rethrow_exception(bad.failure), Failure);
      ahead.Release();
    };
    RunTasks(
        reading_thread,
        [&] {
          crawl();
          ahead.Close();  // also after a failed assertion, which returns
        },
        [&] { ahead.ReadUntilClosed(); });
    // Each page was read once, by one side or the other.
    EXPECT_EQ(posted, fs.read_log().size()) << reading_thread;
  }
}

}  // namespace
}  // namespace quillon
