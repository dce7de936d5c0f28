/*
 * Checks the href reading pieces one at a time, each against a table of inputs and expected
 * outputs, then HrefReader as a whole under three site addresses and a range of <base href>
 * values. Each reader result is printed as "self", "ext …" or "local …", so a kind and its text
 * are compared as one string, and every case streams its input into the failure message.
 */
#include "crawl/href_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_file_system.h"

namespace quillon {
namespace {

TEST(LinkTarget, CharacterReferences) {
  // Numeric references need digits and a final ";", so "&#45" and "&#;" stay. Leading zeros add
  // nothing: "&#0000065;" is 65, "A". A value past U+10FFFF stops growing, so the twenty-digit one
  // stays as written without overflowing. Decoding is a single left-to-right pass: "&amp;amp;"
  // gives "&amp;", and the first "&" of "&&amp;" starts nothing and is kept.
  struct Case {
    std::string value, expected;
  } cases[] = {
      {"a.php?x=1&amp;y=2", "a.php?x=1&y=2"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&#45;&#x2D;&#X2d;", "---"},
      {"caf&#233;.html", "caf\xC3\xA9.html"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#0;&#x0;", "&#0;&#x0;"},                // to 0: stays
      {"&#xD800;&#57343;", "&#xD800;&#57343;"},  // surrogates stay
      {"&#x110000;", "&#x110000;"},              // above U+10FFFF stays
      {"&#99999999999999999999;", "&#99999999999999999999;"},
      {"&#0000065;", "A"},
      {"&#45", "&#45"},  // no final ";"
      {"&#;&#x;&#xG;", "&#;&#x;&#xG;"},
      {"&nbsp;&AMP;&copy", "&nbsp;&AMP;&copy"},  // other "&" stay
      {"&amp;amp;", "&amp;"},                    // decoded once
      {"&&amp;", "&&"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, DecodeCharacterReferences(c.value)) << c.value;
  }
}

TEST(LinkTarget, FragmentAndQuery) {
  // Only the first "#" or "?" counts, and everything after it goes with it; a target that is only
  // a fragment or only a query leaves the empty string.
  EXPECT_EQ("page.htm", StripFragment("page.htm#a#b"));
  EXPECT_EQ("", StripFragment("#top"));
  EXPECT_EQ("page.php", StripQuery("page.php?id=1?x"));
  EXPECT_EQ("", StripQuery("?x"));
}

TEST(LinkTarget, ExternalTargets) {
  const char* external[] = {
      "http://x",
      "HTTPS://x",
      "mailto:a@b",
      "ftp://x",
      "redirect.php?to=http://x",
      "javascript:void(0)",
      "tel:+1",
      "news:comp.lang",
      "about:blank",
      "a+b.c-d:x",
      "//cdn.example/x.js",
      "c:x",
      "x/y?u=HtTpS:z",
  };
  for (const char* t : external) EXPECT_TRUE(IsExternalTarget(t)) << t;
  // "./a:b", "1a:b" and "-x:y" fail the scheme's leading letter, "a b:c" has a blank in it, and
  // ":x" has nothing before its colon. Only two forward slashes make a network path; backslashes
  // do not.
  const char* local[] = {
      "page.htm", "/abs/page.htm", "./a:b", "1a:b",        "-x:y", "a b:c",
      ":x",       "docs/",         "/",     "\\\\host\\x", "",
  };
  for (const char* t : local) EXPECT_FALSE(IsExternalTarget(t)) << t;
}

TEST(LinkTarget, PercentEscapes) {
  // A "%" needs two hex digits of either case after it, so "%zz" and the trailing "%4" stay.
  // Escapes become raw bytes with no further check; "%00" gives one zero byte, which is why the
  // expected string is built with its length.
  struct Case {
    std::string value, expected;
  } cases[] = {
      {"Visual%20Studio.html", "Visual Studio.html"},
      {"operator%.html", "operator%.html"},
      {"%zz%4", "%zz%4"},
      {"%4a%4A", "JJ"},
      {"%2F%2e%2E", "/.."},
      {"%00", std::string("\0", 1)},
      {"%C3%A9", "\xC3\xA9"},
      {"%", "%"},
  };
  for (const auto& c : cases) {
    std::string decoded;
    DecodePercentEscapesInto(c.value, decoded);
    EXPECT_EQ(c.expected, decoded) << c.value;
  }
}

TEST(LinkTarget, ResolutionByPathSegments) {
  // Traced for page docs\guide.htm, whose folder is "docs": "../index.htm" drops "docs" and then
  // appends "index.htm". ".." on an empty path leaves it empty, so "../../../x.htm" and
  // "sub/../../../../etc/x.htm" stop at the site folder. A leading "/", "\\" or "//" starts from
  // the site folder, empty segments vanish, and "..." is an ordinary name. A trailing slash keeps
  // one backslash unless the result is empty, as with "../".
  struct Case {
    std::string page, target, expected;
  } cases[] = {
      {"index.htm", "about.htm", "about.htm"},
      {"docs\\guide.htm", "intro.htm", "docs\\intro.htm"},
      {"docs\\guide.htm", "../index.htm", "index.htm"},
      {"docs\\api\\ref.htm", "../../a/b.htm", "a\\b.htm"},
      {"docs\\guide.htm", "/news/today.htm", "news\\today.htm"},
      {"docs\\guide.htm", "../../../x.htm", "x.htm"},
      {"docs\\guide.htm", "sub/../x.htm", "docs\\x.htm"},
      {"index.htm", "./page.htm", "page.htm"},
      {"index.htm", "..page.htm", "..page.htm"},
      {"docs\\guide.htm", "../", ""},
      {"docs\\guide.htm", "./", "docs\\"},
      {"docs\\guide.htm", "sub/", "docs\\sub\\"},
      {"docs\\guide.htm", "sub//x.htm", "docs\\sub\\x.htm"},
      {"docs\\guide.htm", "\\x.htm", "x.htm"},
      {"docs\\guide.htm", "//x.htm", "x.htm"},
      {"docs\\guide.htm", "..", ""},
      {"docs\\guide.htm", "...", "docs\\..."},
      {"docs\\guide.htm", "sub/../../../../etc/x.htm", "etc\\x.htm"},
      {"Docs\\Guide.htm", "A.HTM", "Docs\\A.HTM"},  // letter case as written
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ResolveTargetPath(c.page, c.target))
        << c.page << " + " << c.target;
  }
}

TEST(LinkTarget, PageExtensions) {
  // The extension runs from the last "."; a backslash or ":" after that dot fails the test
  // ("a.htm\\b", "a.htm:x"). "d.x\\a.htm" passes on its own last dot.
  for (const char* p : {"a.htm", "a.html", "a.php", "d.x\\a.htm", ".htm"}) {
    EXPECT_TRUE(HasPageExtension(p)) << p;
  }
  for (const char* p : {"a.HTM", "a.Html", "a.phtml", "a.htm\\b", "a",
                        "a.htm:x", "a.htm.bak", "a.xhtml"}) {
    EXPECT_FALSE(HasPageExtension(p)) << p;
  }
}

// What a page's href reads as: "self", "ext " and the external link, or
// "local " and the resolved path.
std::string ReadAs(HrefReader& reader, std::string_view href) {
  std::string_view text;
  // `text` is filled only for kExternal and kLocal; for kSelf it is never read.
  switch (reader.Read(href, &text)) {
    case HrefKind::kSelf:
      return "self";
    case HrefKind::kExternal:
      return "ext " + std::string(text);
    case HrefKind::kLocal:
      break;
  }
  return "local " + std::string(text);
}

TEST(LinkTarget, TheSitesOwnAddresses) {
  // Each href read on the page docs\guide.htm under each base address.
  const char* const bases[] = {"", "http://example.org/",
                               "https://Example.ORG/blog/"};
  // The three columns are: no address, where nothing is the site's own; the server root; and the
  // folder /blog/ written in mixed case. Scheme and host match in any letter case, but the path
  // must match exactly and by whole segments. So "/Blog/" and "/blogger/" are outside /blog/, as
  // are another port, a longer host and ftp. Under /blog/, a root-relative href outside it becomes
  // a link on the origin as the address writes it.
  struct Case {
    const char* href;
    const char* read[3];  // by base address, in the order above
  } cases[] = {
      {"http://example.org/a.html",
       {"ext http://example.org/a.html", "local a.html",
        "ext http://example.org/a.html"}},
      {"HTTPS://EXAMPLE.org/docs/a.html?x=1#f",
       {"ext HTTPS://EXAMPLE.org/docs/a.html?x=1", "local docs\\a.html",
        "ext HTTPS://EXAMPLE.org/docs/a.html?x=1"}},
      {"http://example.org/blog/about/",
       {"ext http://example.org/blog/about/", "local blog\\about\\",
        "local about\\"}},
      {"http://example.org/blog",
       {"ext http://example.org/blog", "local blog", "local "}},
      {"http://example.org/blog?page=2",
       {"ext http://example.org/blog?page=2", "local blog", "local "}},
      {"http://example.org/Blog/x.html",
       {"ext http://example.org/Blog/x.html", "local Blog\\x.html",
        "ext http://example.org/Blog/x.html"}},
      {"http://example.org/blogger/x.html",
       {"ext http://example.org/blogger/x.html", "local blogger\\x.html",
        "ext http://example.org/blogger/x.html"}},
      {"http://example.org",
       {"ext http://example.org", "local ", "ext http://example.org"}},
      {"http://example.org.evil/a.html",
       {"ext http://example.org.evil/a.html",
        "ext http://example.org.evil/a.html",
        "ext http://example.org.evil/a.html"}},
      {"http://example.org:8080/a.html",
       {"ext http://example.org:8080/a.html",
        "ext http://example.org:8080/a.html",
        "ext http://example.org:8080/a.html"}},
      {"//example.org/blog/a%20b.html",
       {"ext //example.org/blog/a%20b.html", "local blog\\a b.html",
        "local a b.html"}},
      {"//other.org/a.html",
       {"ext //other.org/a.html", "ext //other.org/a.html",
        "ext //other.org/a.html"}},
      {"ftp://example.org/a.html",
       {"ext ftp://example.org/a.html", "ext ftp://example.org/a.html",
        "ext ftp://example.org/a.html"}},
      // Root-relative hrefs: inside the site's path, or elsewhere on its
      // server.
      {"/blog/posts/",
       {"local blog\\posts\\", "local blog\\posts\\", "local posts\\"}},
      {"/BLOG/posts/x.html?y",
       {"local BLOG\\posts\\x.html", "local BLOG\\posts\\x.html",
        "local posts\\x.html"}},
      {"/blog", {"local blog", "local blog", "local "}},
      {"/about.html?x=1",
       {"local about.html", "local about.html",
        "ext https://Example.ORG/about.html?x=1"}},
      {"/", {"local ", "local ", "ext https://Example.ORG/"}},
      {"/blogs/x.html",
       {"local blogs\\x.html", "local blogs\\x.html",
        "ext https://Example.ORG/blogs/x.html"}},
      {"/go?to=http://x",
       {"ext /go?to=http://x", "ext /go?to=http://x",
        "ext https://Example.ORG/go?to=http://x"}},
      // Relative hrefs are as before.
      {"a.html",
       {"local docs\\a.html", "local docs\\a.html", "local docs\\a.html"}},
      {"#top", {"self", "self", "self"}},
      {"mailto:x@example.org",
       {"ext mailto:x@example.org", "ext mailto:x@example.org",
        "ext mailto:x@example.org"}},
  };
  // Each address gets its own reader on docs\guide.htm, so relative hrefs resolve from "docs" in
  // every column.
  for (int b = 0; b < 3; ++b) {
    const SiteAddress address(bases[b]);
    HrefReader reader(&address);
    reader.SetPage("docs\\guide.htm");
    for (const Case& c : cases) {
      EXPECT_EQ(c.read[b], ReadAs(reader, c.href))
          << c.href << " under " << bases[b];
    }
  }
}

TEST(LinkTarget, BaseHref) {
  const SiteAddress address("http://example.org/blog/");
  HrefReader reader(&address);
  // The base is set anew for each row. A local base's folder is what precedes its last "/",
  // resolved from the page: "ref/" gives docs\ref, "sub" and "." leave docs, and ".." climbs to
  // the site folder. A base on another site joins relative hrefs to itself up to its last "/"
  // without resolving segments (hence "x/../a.html"). Its query is dropped, and a bare origin
  // gains a "/".
  struct Case {
    const char* base;  // on the page docs\guide.htm
    const char* href;
    const char* read;
  } cases[] = {
      // A local base: relative hrefs start in its folder; an empty or
      // fragment-only href names the base's own target.
      {"ref/", "page.html", "local docs\\ref\\page.html"},
      {"ref/", "../x.html", "local docs\\x.html"},
      {"ref/", "", "local docs\\ref\\"},
      {"ref/", "#intro", "local docs\\ref\\"},
      {"ref/", "?q=1", "local docs\\ref\\"},
      {"ref/", "/blog/x.html", "local x.html"},
      {"ref/", "/x.html", "ext http://example.org/x.html"},
      {"ref/", "http://other.org/", "ext http://other.org/"},
      {"/blog/api/index.html", "a.html", "local api\\a.html"},
      {"/blog/api/index.html", "", "local api\\index.html"},
      {"http://example.org/blog/", "a.html", "local a.html"},
      {"http://example.org/blog/", "", "local "},
      {"../", "a.html", "local a.html"},
      {"..", "a.html", "local a.html"},
      {".", "a.html", "local docs\\a.html"},
      {"sub", "a.html", "local docs\\a.html"},
      {" ref/&#x2F;#f ", "a.html", "local docs\\ref\\a.html"},
      // An empty base, or one of the fragment alone, changes nothing.
      {"", "a.html", "local docs\\a.html"},
      {"#x", "#top", "self"},
      // Another site: relative hrefs are its links.
      {"https://other.org/x/y.html?v=1", "a.html",
       "ext https://other.org/x/a.html"},
      {"https://other.org/x/y.html", "../a.html#f",
       "ext https://other.org/x/../a.html"},
      {"https://other.org/x/y.html", "/a.html", "ext https://other.org/a.html"},
      {"https://other.org/x/y.html", "#f", "ext https://other.org/x/y.html"},
      {"https://other.org", "a.html", "ext https://other.org/a.html"},
      {"https://other.org/x/", "http://example.org/blog/a.html",
       "local a.html"},
      {"https://other.org/x/", "mailto:a@b", "ext mailto:a@b"},
      {"/elsewhere/", "a.html", "ext http://example.org/elsewhere/a.html"},
  };
  for (const Case& c : cases) {
    reader.SetPage("docs\\guide.htm", c.base);
    EXPECT_EQ(c.read, ReadAs(reader, c.href))
        << "base " << c.base << ", href " << c.href;
  }
  // Without a base the page's own folder counts again.
  reader.SetPage("docs\\guide.htm");
  EXPECT_EQ("local docs\\a.html", ReadAs(reader, "a.html"));
  // Once the base is cleared, an empty href is the page itself again, not the previous base's
  // target.
  EXPECT_EQ("self", ReadAs(reader, ""));
}

}  // namespace
}  // namespace quillon
