/*
 * Runs raw HTML through the scanner's one pass over a page, ForEachAnchorHrefAt given a PageMeta,
 * and checks the fields that pass fills: noindex, canonical, redirect and the language alternates.
 * It also checks that the anchors it reports stay as they were. Each test loops over a table of
 * texts or cases and streams the text on failure, so the failing input is named. Between them the
 * tests cover letter case, quoting, attribute order, which tag or attribute counts when there are
 * two, the 4,096-byte limit on attributes, and bytes that an open quote or unclosed tag takes from
 * the tags after it.
 */
#include "crawl/page_meta.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "crawl/page_scanner.h"

namespace quillon {
namespace {

// What the scanner's pass over a page notes, and the anchors it still finds.
PageMeta MetaOf(std::string_view text,
                std::vector<std::string>* hrefs = nullptr) {
  // A fresh PageMeta, so any field the page does not set stays false or empty.
  PageMeta meta;
  // Passing &meta makes the same pass that lists anchors also note meta, link and base tags; the
  // callback ignores its pointer argument.
  ForEachAnchorHrefAt(
      text,
      [&](std::string_view href, const char*) {
        // With no vector given, the anchors are found but dropped.
        if (hrefs != nullptr) hrefs->emplace_back(href);
      },
      &meta);
  return meta;
}

TEST(PageMeta, Noindex) {
  // Each of these must set noindex. The cases cover any case, either quote or none, any attribute
  // order, blanks around "=" and inside the values, "/" as a separator, a noindex tag after an
  // index one, and a noindex on a refresh page.
  const char* const noindex[] = {
      "<meta name=\"robots\" content=\"noindex\">",
      "<META NAME=ROBOTS CONTENT=NOINDEX>",
      "<meta content='noindex,follow' name='robots'>",
      "<meta name=\"robots\" content=\" NoIndex \">",
      "<meta name=\"googlebot\" content=\"nofollow, noindex\">",
      "<meta\tname = \"robots\"\tcontent = \"noarchive noindex\" />",
      "<meta name=\" Robots \" content=\"noindex\"/>",
      "<meta name=robots content=noindex />",
      "<p>text</p><meta name=\"robots\" content=\"index\">"
      "<meta name=\"robots\" content=\"noindex\">",  // a second tag counts
      "<meta http-equiv=\"refresh\" content=\"0\">"
      "<meta name=\"robots\" content=\"noindex\">",
      "<meta HTTP-EQUIV=\"Refresh\" content=\"0; url=x.htm\">"
      "<meta name=\"robots\" content=\"noindex\">",  // on a refresh page too
      "<meta/name=robots content=noindex>",
  };
  for (const char* text : noindex) EXPECT_TRUE(MetaOf(text).noindex) << text;
  // Each of these must leave noindex false. "noindex" counts only as a whole word, and the name
  // must be robots or googlebot alone. Look-alike attributes (property, data-name, data-content)
  // and tag names (metaname, metadata, link) do not count, nor tags inside a comment or script,
  // text with no tag, an unclosed value, or an empty page.
  const char* const not_noindex[] = {
      "<meta name=\"robots\" content=\"index\">",
      "<meta name=\"robots\" content=\"index, follow\">",
      "<meta name=\"description\" content=\"noindex\">",
      "<meta name=\"robots\" content=\"noindexing\">",
      "<meta name=\"robots\" content=\"no-index\">",
      "<meta name=\"robots\">",
      "<meta content=\"noindex\">",
      "<meta name=\"bingbot robots\" content=\"noindex\">",
      "<meta property=\"robots\" content=\"noindex\">",
      "<metaname=\"robots\" content=\"noindex\">",
      "<metadata name=\"robots\" content=\"noindex\">",
      "<link name=\"robots\" content=\"noindex\">",
      "<meta data-name=\"robots\" content=\"noindex\">",
      "<!-- <meta name=\"robots\" content=\"noindex\"> -->",
      "<script>'<meta name=\"robots\" content=\"noindex\">'</script>",
      "<meta name=\"robots\" data-content=\"noindex\">",
      // The first of two attributes of one name counts.
      "<meta name=\"description\" name=\"robots\" content=\"noindex\">",
      "name=\"robots\" content=\"noindex\"",
      "<meta name=\"robots\" content=\"",
      "",
  };
  for (const char* text : not_noindex)
    EXPECT_FALSE(MetaOf(text).noindex) << text;
}

// found and href are checked apart, since an empty href still counts as found with an empty value.
TEST(PageMeta, Canonical) {
  struct Case {
    std::string text;
    bool found;
    std::string href;
  } cases[] = {
      {"<link rel=\"canonical\" href=\"other.html\">", true, "other.html"},
      {"<LINK HREF='/a/b.html' REL='Canonical'/>", true, "/a/b.html"},
      {"<link href=http://x.org/p.htm rel=canonical>", true,
       "http://x.org/p.htm"},
      {"<link rel=\"alternate canonical\" href=\"x.htm\">", true, "x.htm"},
      {"<link rel=\"canonical\" href=\"a&amp;b.htm\">", true, "a&amp;b.htm"},
      {"<link rel=\"canonical\" href=\"\">", true, ""},
      {"<link rel=\"canonical\" href=\"first.htm\">"
       "<link rel=\"canonical\" href=\"second.htm\">",
       true, "first.htm"},
      {"<link rel=\"canonical\"><link rel=canonical href=x.htm>", true,
       "x.htm"},
      {"<link rel=\"stylesheet\" href=\"x.css\">", false, ""},
      {"<link rel=\"canonicals\" href=\"x.htm\">", false, ""},
      {"<link rel=\"canonical\">", false, ""},
      {"<meta rel=\"canonical\" href=\"x.htm\">", false, ""},
      {"<a rel=\"canonical\" href=\"x.htm\">", false, ""},
      {"<linked rel=\"canonical\" href=\"x.htm\">", false, ""},
  };
  for (const auto& c : cases) {
    const PageMeta meta = MetaOf(c.text);
    // In the not-found cases canonical must also stay empty.
    EXPECT_EQ(c.found, meta.has_canonical) << c.text;
    EXPECT_EQ(c.href, meta.canonical) << c.text;
  }
}

// For example, "0;URL='../a/b.html'" reads as time 0, the separator ";", then "URL=" (any case),
// then a quoted URL whose quotes are dropped. "1.5 x.htm" has a dotted time, a blank separator and
// no "url=", so the rest is the URL. In "0; url 'z.htm'" there is no "=", so "url 'z.htm'" is
// taken whole.
TEST(PageMeta, Redirect) {
  struct Case {
    std::string text;
    bool found;
    std::string target;
  } cases[] = {
      {"<meta http-equiv=\"refresh\" content=\"0; url=new.html\">", true,
       "new.html"},
      {"<META HTTP-EQUIV=REFRESH CONTENT=\"0;URL='../a/b.html'\">", true,
       "../a/b.html"},
      {"<meta content=\"5, url=x.htm\" http-equiv=\" Refresh \">", true,
       "x.htm"},
      {"<meta http-equiv=refresh content='0; URL = \"q.htm\" junk'>", true,
       "q.htm"},
      {"<meta http-equiv=refresh content=\"0;url=a&amp;b.htm#f\">", true,
       "a&amp;b.htm#f"},
      {"<meta http-equiv=refresh content=\"1.5 x.htm\">", true, "x.htm"},
      {"<meta http-equiv=refresh content=\".5;'y.htm'\">", true, "y.htm"},
      // Without "url=" the rest is the URL, "u" or "ur" included.
      {"<meta http-equiv=refresh content=\"0; up.htm\">", true, "up.htm"},
      {"<meta http-equiv=refresh content=\"0; urx.htm\">", true, "urx.htm"},
      {"<meta http-equiv=refresh content=\"0; url 'z.htm'\">", true,
       "url 'z.htm'"},
      // The first tag that sends the reader on counts.
      {"<meta http-equiv=refresh content=\"0; url=first.htm\">"
       "<meta http-equiv=refresh content=\"0; url=second.htm\">",
       true, "first.htm"},
      {"<meta http-equiv=refresh content=\"30\">"
       "<meta http-equiv=refresh content=\"0; url=then.htm\">",
       true, "then.htm"},
      // No URL, no valid time, or no refresh at all.
      {"<meta http-equiv=refresh content=\"30\">", false, ""},
      {"<meta http-equiv=refresh content=\"0; url=\">", false, ""},
      {"<meta http-equiv=refresh content=\"0; url=''\">", false, ""},
      {"<meta http-equiv=refresh content=\"0;\">", false, ""},
      {"<meta http-equiv=refresh content=\"url=x.htm\">", false, ""},
      {"<meta http-equiv=refresh content=\"0x.htm\">", false, ""},
      {"<meta http-equiv=refresh>", false, ""},
      {"<meta http-equiv=refreshed content=\"0; url=x.htm\">", false, ""},
      {"<meta name=refresh content=\"0; url=x.htm\">", false, ""},
      {"<link http-equiv=refresh content=\"0; url=x.htm\">", false, ""},
      {"<!-- <meta http-equiv=refresh content=\"0; url=x.htm\"> -->", false,
       ""},
  };
  // Invalid cases here: "url=x.htm" has no time, "0x.htm" has no separator, and "30" or an empty
  // url= names no URL. A refresh with no URL does not stop a later one from counting.
  for (const auto& c : cases) {
    const PageMeta meta = MetaOf(c.text);
    EXPECT_EQ(c.found, meta.has_redirect) << c.text;
    EXPECT_EQ(c.target, meta.redirect) << c.text;
  }
  // A redirect page may ask not to be indexed too.
  const PageMeta both = MetaOf(
      "<meta http-equiv=refresh content=\"0; url=x.htm\">"
      "<meta name=robots content=noindex>");
  // Finding a redirect does not stop the rest of the page's tags from being read.
  EXPECT_TRUE(both.has_redirect);
  EXPECT_TRUE(both.noindex);
}

// Only the links whose rel holds the word alternate and that have both hreflang and href count. So
// the RSS feed (no hreflang), x-default (no href), preload (not alternate) and the commented-out
// link are skipped. An empty hreflang is still kept.
TEST(PageMeta, LanguageAlternates) {
  const PageMeta meta = MetaOf(
      "<link rel=alternate hreflang=en href=\"/en/\">"
      "<link rel=\"alternate\" type=\"application/rss+xml\" href=feed.xml>"
      "<LINK HREFLANG='de-AT' REL='Alternate' HREF='/de/a&amp;b.html'>"
      "<link rel=canonical href=/en/>"
      "<link rel=\"alternate stylesheet\" hreflang=fr href=\"../fr/\">"
      "<link rel=alternate hreflang=x-default>"
      "<link rel=preload hreflang=it href=/it/>"
      "<!-- <link rel=alternate hreflang=es href=/es/> -->"
      "<link rel=alternate hreflang=\"\" href=none.html>");
  std::vector<std::string> got;
  for (const PageMeta::Alternate& a : meta.alternates) {
    // Language and href are joined by a blank, so the empty hreflang shows as " none.html".
    got.push_back(a.language + " " + a.href);
  }
  EXPECT_EQ((std::vector<std::string>{"en /en/", "de-AT /de/a&amp;b.html",
                                      "fr ../fr/", " none.html"}),
            got);
  // A canonical link among the alternates is still read.
  EXPECT_EQ("/en/", meta.canonical);
}

// Noting meta tags must neither add nor drop anchors.
TEST(PageMeta, TheAnchorsOfThePageStayAsTheyWere) {
  std::vector<std::string> hrefs;
  const PageMeta meta = MetaOf(
      "<meta name=robots content=noindex><a href=a.htm>"
      "<link rel=canonical href=c.htm><a href=b.htm>",
      &hrefs);
  EXPECT_TRUE(meta.noindex);
  EXPECT_EQ("c.htm", meta.canonical);
  EXPECT_EQ((std::vector<std::string>{"a.htm", "b.htm"}), hrefs);

  hrefs.clear();
  // A refresh tag with no URL ("content=0") still marks a refresh page. The pass then gives no
  // anchors at all, including a.htm before the tag, while noindex after it is still read.
  EXPECT_TRUE(MetaOf("<a href=a.htm><meta HTTP-EQUIV=\"Refresh\" content=0>"
                     "<meta name=robots content=noindex><a href=b.htm>",
                     &hrefs)
                  .noindex);
  EXPECT_TRUE(hrefs.empty());  // a refresh page gives no anchors
}

// Only 4,096 bytes after the tag name are read, so the content after 5000 bytes of padding is
// never seen. The content placed before the padding is.
TEST(PageMeta, AnOverlongTagIsReadNoFurther) {
  const std::string padding(5000, 'x');
  EXPECT_FALSE(
      MetaOf("<meta name=robots data-x=\"" + padding + "\" content=noindex>")
          .noindex);
  EXPECT_TRUE(
      MetaOf("<meta name=robots content=noindex data-x=\"" + padding + "\">")
          .noindex);
}

// A <meta> or <link> tag that starts inside the bytes another tag took (its
// quoted values, or the rest of a tag left open) is part of that tag, as in
// a browser; this also keeps a page of unclosed tags from being read again
// from each of them.
TEST(PageMeta, BytesThatATagTookHoldNoOtherTag) {
  // Leaves content's quote open, so every byte after it belongs to that value until a closing
  // quote.
  const std::string open_quote = "<meta name=description content=\"";
  struct Case {
    std::string text;
    bool noindex;
    std::string canonical;
  } cases[] = {
      {open_quote + "<meta name=robots content=noindex>\">", false, ""},
      {"<link rel=icon href='<link rel=canonical href=c.htm>'>", false, ""},
      {"<link rel=icon href=i.png <link rel=canonical href=c.htm>", false, ""},
      {"<link rel=icon href=i.png <meta name=robots content=noindex>", false,
       ""},
      // A tag left open takes the attributes that follow as its own.
      {"<meta <meta name=robots content=noindex>", true, ""},
      {"<link <link rel=canonical href=c.htm>", false, "c.htm"},
      // Closed tags stand side by side.
      {"<meta name=a content=b><meta name=robots content=noindex>"
       "<link rel=canonical href=c.htm>",
       true, "c.htm"},
      // A quote left open runs to the end of the page.
      {open_quote + std::string(5000, 'x') +
           "<meta name=robots content=noindex>",
       false, ""},
      {std::string(3000, ' ') + "<meta <meta <meta" + std::string(5000, ' ') +
           "<link rel=canonical href=c.htm>",
       false, ""},
  };
  // substr(0, 80) keeps failure messages short for the 5000-byte inputs.
  for (const Case& c : cases) {
    const PageMeta meta = MetaOf(c.text);
    EXPECT_EQ(c.noindex, meta.noindex) << c.text.substr(0, 80);
    EXPECT_EQ(c.canonical, meta.canonical) << c.text.substr(0, 80);
  }
  // Nor does an anchor.
  std::vector<std::string> hrefs;
  // The anchor inside the quoted content is part of that value; only the later b.htm is listed.
  MetaOf("<meta content=\"<a href=a.htm>\"><a href=b.htm>", &hrefs);
  EXPECT_EQ((std::vector<std::string>{"b.htm"}), hrefs);
}

}  // namespace
}  // namespace quillon
