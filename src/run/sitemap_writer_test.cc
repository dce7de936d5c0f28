/*
 * Checks the sitemap writer's pieces against fixed expected text: time stamps, file stamps, page
 * locations, XML escaping, single entries, and the builder that splits entries into numbered files
 * plus an index. Entries go through SitemapBuilder::AddEntry and the files come out of Finish.
 * With a hand-off callback, each full numbered file is passed on as soon as the next entry needs a
 * new file. The name tests cover two steps: deciding which folder entries are sitemap outputs, and
 * which numbered files are left over from an earlier, larger run.
 */
#include "run/sitemap_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake_file_system.h"
#include "text/failure.h"

namespace quillon {
namespace {

// The whole text of an output, its pieces joined.
std::string Joined(const OutputText& text) {
  std::string joined;
  for (const std::string& piece : text.pieces()) joined += piece;
  return joined;
}

TEST(SitemapWriter, HeaderIsTheDesignedSixLines) {
  // The closing text is 292 − 279 − 2 − 2 = 9 bytes, the length of the "</urlset>" seen in the
  // builder tests below; each of the two pieces is followed by a two-byte CR LF.
  EXPECT_EQ(279u, kSitemapHeader.size());
  EXPECT_EQ(292u, kSitemapHeader.size() + 2 + kSitemapClosing.size() + 2);
}

// The last field is an offset in seconds that becomes ±hh:mm. For example, 19800 gives +05:30, and
// 1172 gives +00:19 because the leftover 32 seconds are dropped. Years are padded to at least four
// digits (0999) but never cut (12345).
TEST(SitemapWriter, TimeStamps) {
  struct Case {
    LocalTime time;
    std::string expected;
  } cases[] = {
      {{2024, 5, 1, 9, 7, 5, 7200}, "2024-05-01T09:07:04+02:00"},
      {{2024, 12, 31, 23, 59, 59, -18000}, "2024-12-31T23:59:58-05:00"},
      {{1970, 1, 1, 0, 0, 0, 0}, "1970-01-01T00:00:00+00:00"},
      {{1900, 1, 1, 0, 0, 0, 1172}, "1900-01-01T00:00:00+00:19"},
      {{999, 1, 1, 0, 0, 0, 19800}, "0999-01-01T00:00:00+05:30"},
      {{12345, 1, 1, 0, 0, 0, -34200}, "12345-01-01T00:00:00-09:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, FormatTimeStamp(c.time));
}

TEST(SitemapWriter, FileStampFailsForAFileWithoutTime) {
  FakeFileSystem fs;
  fs.AddFile("Page.htm", "", 0);
  SiteFolder site(fs);
  // Looking up "page.htm" finds the stored "Page.htm", so the lookup ignores case. The 25 bytes
  // are the length of one full stamp such as "2024-05-01T09:07:04+02:00".
  EXPECT_EQ(25u, FileStamp(site, "page.htm").size());
  fs.FailStat("Page.htm");
  // A fresh SiteFolder is made after FailStat, over the same fake file system. The failure names
  // the file by its stored spelling, not by the spelling that was asked for.
  SiteFolder again(fs);
  try {
    FileStamp(again, "page.htm");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kConvertError, f.kind());
    EXPECT_EQ("Invalid argument to date encode", f.message());
    EXPECT_EQ("Page.htm", f.file());
  }
}

// Only the path is encoded fully: backslashes become slashes and reserved, non-ASCII and control
// bytes become %XX. The base URL keeps its own "%", "?", "#" and brackets, and only its spaces are
// encoded.
TEST(SitemapWriter, Locations) {
  struct Case {
    std::string base, path, expected;
  } cases[] = {
      {"http://mysite/", "docs/guide.htm", "http://mysite/docs/guide.htm"},
      {"http://mysite/", "docs\\guide.htm", "http://mysite/docs/guide.htm"},
      {"http://mysite/", "my page.htm", "http://mysite/my%20page.htm"},
      {"http://mysite/", "q?x#y.htm", "http://mysite/q%3Fx%23y.htm"},
      {"http://my site/?#", "", "http://my%20site/?#"},      // only in the path
      {"http://my%41site/[x]", "", "http://my%41site/[x]"},  // the user's URL
      {"http://mysite/", "caf\xC3\xA9.htm", "http://mysite/caf%C3%A9.htm"},
      {"http://mysite/", "\xEF\xF0.htm", "http://mysite/%EF%F0.htm"},
      {"", "\"<>^`{|}\x7F\x01.htm", "%22%3C%3E%5E%60%7B%7C%7D%7F%01.htm"},
      // A page path is a file name: a "%" is a byte of the name, so the
      // location names that file and no other.
      {"", "100%.htm", "100%25.htm"},
      {"", "pct%41.html", "pct%2541.html"},
      {"", "b%zz.html", "b%25zz.html"},
      {"", "a%20b.htm", "a%2520b.htm"},
      {"", "a[1].html", "a%5B1%5D.html"},
      {"", "a\r\n404 > forged.htm", "a%0D%0A404%20%3E%20forged.htm"},
      // Kept: unreserved characters, sub-delims, ":" and "@"; the "&" and
      // "'" are left to the XML escaping.
      {"", "AZaz09-._~!$&'()*+,;=:@.htm", "AZaz09-._~!$&'()*+,;=:@.htm"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, EncodeLocation(c.base, c.path)) << c.path;
  }
  EXPECT_EQ("a&amp;b&apos;c&quot;&lt;&gt;", EscapeXml("a&b'c\"<>"));
}

// For a path holding all 256 bytes, the location must use only printable ASCII from 33 to 126, and
// decoding every %XX must give the path back. The one exception is the backslash, which comes back
// as "/".
TEST(SitemapWriter, EveryByteOfAPagePathGivesAsciiThatNamesIt) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string encoded = EncodePagePath(all);
  // Decoding the location gives the name back, byte for byte.
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const auto c = static_cast<unsigned char>(encoded[i]);
    ASSERT_TRUE(c > 32 && c < 127) << i;
    if (encoded[i] == '%') {
      ASSERT_LT(i + 2, encoded.size());
      decoded +=
          static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += encoded[i];
    }
  }
  std::string expected = all;
  // Each byte of `all` equals its own index, so indexing by the backslash's code changes just that
  // byte.
  expected['\\'] = '/';  // a separator
  EXPECT_EQ(expected, decoded);
}

TEST(SitemapWriter, Entries) {
  const std::string stamp = "2024-05-01T09:07:04+02:00";
  // The root page gets priority 1.0 and the others 0.5. The base is joined to the path as it
  // stands, so "mysite" with "docs/a&b.htm" gives "mysitedocs/a&amp;b.htm".
  EXPECT_EQ("<url>\r\n<loc>http://mysite/</loc>\r\n<lastmod>" + stamp +
                "</lastmod>\r\n<changefreq>weekly</changefreq>\r\n"
                "<priority>1.0</priority>\r\n</url>",
            BuildSitemapEntry("http://mysite/", "weekly", "index.htm", stamp));
  EXPECT_EQ(
      "<url>\r\n<loc>mysitedocs/a&amp;b.htm</loc>\r\n<lastmod>" + stamp +
          "</lastmod>\r\n<changefreq>daily\r\nmonthly</changefreq>\r\n"
          "<priority>0.5</priority>\r\n</url>",
      BuildSitemapEntry("mysite", "daily\r\nmonthly", "docs\\a&b.htm", stamp));
  // Only the three root names, exactly, are root index pages.
  for (const char* path : {"docs\\index.htm", "INDEX.HTM", "index.html5"}) {
    // A root index name only counts without a folder, in this exact case, and with no further
    // suffix.
    EXPECT_NE(std::string::npos,
              BuildSitemapEntry("b/", "weekly", path, stamp).find("0.5"))
        << path;
  }
  // Backslashes become slashes everywhere; changefreq stays valid XML text.
  EXPECT_EQ(
      "<url>\r\n<loc>http://a/b/</loc>\r\n<lastmod>" + stamp +
          "</lastmod>\r\n<changefreq>x/y\xEF\xBF\xBD\xEF\xBF\xBD&lt;</"
          "changefreq>\r\n"
          "<priority>1.0</priority>\r\n</url>",
      BuildSitemapEntry("http://a\\b\\", "x\\y\x01\xE9<", "index.php", stamp));
}

// One maker, many pages: nothing of one entry may leak into the next.
TEST(SitemapWriter, AMakerReusedGivesEachEntryAsBuiltAlone) {
  const char* base = "http://my site/&\\";
  const char* frequency = "we<ek>ly";
  SitemapEntryMaker maker(base, frequency);
  const char* pages[][2] = {
      {"docs\\a very long name & more?x#y.htm", "2024-05-01T09:07:04+02:00"},
      {"index.htm", "2001-01-01T00:00:00+00:00"},
      {"b.htm", "x"},
      {"caf\xC3\xA9.php", "2024-05-01T09:07:04+02:00"},
  };
  // Two rounds run over pages of very different lengths, with a stamp "x" that is no time at all.
  // Any state the maker kept from one entry would then show up in the next one.
  for (int round = 0; round < 2; ++round) {
    for (const auto& page : pages) {
      EXPECT_EQ(BuildSitemapEntry(base, frequency, page[0], page[1]),
                maker.Entry(page[0], page[1]))
          << page[0];
    }
  }
}

TEST(SitemapWriter, OneFileWhenEverythingFits) {
  // With no limits given, a single entry yields one file named plainly "sitemap.xml", with no
  // index.
  SitemapBuilder builder("http://mysite/", {});
  builder.AddEntry("<url>e</url>");
  const auto files = builder.Finish();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ("sitemap.xml", files[0].name);
  EXPECT_EQ(std::string(kSitemapHeader) + "\r\n<url>e</url>\r\n</urlset>\r\n",
            Joined(files[0].bytes));
}

TEST(SitemapWriter, SplitsOnTheEntryLimit) {
  // The options are an entry limit of 2 per file and a byte limit too large to matter here. Five
  // entries therefore fill three numbered files (2, 2 and 1), and the index comes last, taking the
  // plain name. The index's locations are built on the base with its space encoded.
  SitemapBuilder builder("http://my site/", {2, 1 << 20});
  for (const char* e : {"e1", "e2", "e3", "e4", "e5"}) builder.AddEntry(e);
  const auto files = builder.Finish();
  ASSERT_EQ(4u, files.size());
  EXPECT_EQ("sitemap-1.xml", files[0].name);
  EXPECT_EQ(std::string(kSitemapHeader) + "\r\ne1\r\ne2\r\n</urlset>\r\n",
            Joined(files[0].bytes));
  EXPECT_EQ(std::string(kSitemapHeader) + "\r\ne5\r\n</urlset>\r\n",
            Joined(files[2].bytes));
  EXPECT_EQ("sitemap.xml", files[3].name);
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sitemapindex\r\n"
      "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\r\n"
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
      "xsi:schemaLocation=\"http://www.sitemaps.org/schemas/sitemap/0.9\r\n"
      "http://www.sitemaps.org/schemas/sitemap/0.9/siteindex.xsd\">\r\n"
      "<sitemap>\r\n<loc>http://my%20site/sitemap-1.xml</loc>\r\n</sitemap>\r\n"
      "<sitemap>\r\n<loc>http://my%20site/sitemap-2.xml</loc>\r\n</sitemap>\r\n"
      "<sitemap>\r\n<loc>http://my%20site/sitemap-3.xml</loc>\r\n</sitemap>\r\n"
      "</sitemapindex>\r\n",
      Joined(files[3].bytes));
}

TEST(SitemapWriter, HandsOffEachNumberedFileOnceItIsComplete) {
  std::vector<std::string> handed;
  // The callback gets each numbered file as soon as it is full, and what it returns stands in for
  // that file in Finish's result. That is why files[0] and files[1] come back empty.
  SitemapBuilder builder("http://mysite/", {2, 1 << 20}, [&](OutputFile file) {
    handed.push_back(file.name + ":" + Joined(file.bytes));
    return OutputFile(file.name, OutputText());  // as if written ahead
  });
  for (const char* e : {"e1", "e2", "e3"}) builder.AddEntry(e);
  // Adding e3 needs a second file, so sitemap-1 is complete and handed off. Adding e5 does the
  // same for sitemap-2.
  ASSERT_EQ(1u, handed.size());  // the first file is full once e3 comes
  EXPECT_EQ("sitemap-1.xml:" + std::string(kSitemapHeader) +
                "\r\ne1\r\ne2\r\n</urlset>\r\n",
            handed[0]);
  builder.AddEntry("e4");
  builder.AddEntry("e5");
  EXPECT_EQ(2u, handed.size());
  // The file being filled at the end is made whole, like the index.
  const auto files = builder.Finish();
  ASSERT_EQ(4u, files.size());
  EXPECT_EQ(0u, files[0].bytes.size());
  EXPECT_EQ(0u, files[1].bytes.size());
  EXPECT_EQ("sitemap-3.xml", files[2].name);
  EXPECT_EQ(std::string(kSitemapHeader) + "\r\ne5\r\n</urlset>\r\n",
            Joined(files[2].bytes));
  EXPECT_NE(
      std::string::npos,
      Joined(files[3].bytes).find("<loc>http://mysite/sitemap-2.xml</loc>"));
  // Finish builds the last numbered file and the index itself, without calling the callback again.
  EXPECT_EQ(2u, handed.size());
}

TEST(SitemapWriter, SplitsOnTheByteLimit) {
  const std::size_t empty =
      kSitemapHeader.size() + 2 + kSitemapClosing.size() + 2;
  // Room for exactly two entries of 8 bytes (10 with their line end).
  SitemapBuilder builder("", {100, empty + 20});
  for (const char* e : {"entry-01", "entry-02", "entry-03"})
    builder.AddEntry(e);
  const auto files = builder.Finish();
  ASSERT_EQ(3u, files.size());
  EXPECT_EQ(empty + 20, Joined(files[0].bytes).size());
  EXPECT_EQ(empty + 10, Joined(files[1].bytes).size());
  EXPECT_NE(std::string::npos,
            Joined(files[2].bytes).find("<loc>sitemap-2.xml</loc>"));
}

TEST(SitemapWriter, OutputNames) {
  // Matching ignores case here. Numbered names must have at least one digit after "-", nothing
  // else before the dot, and only ".xml"; only the plain name may also end in ".txt".
  for (const char* name :
       {"sitemap.xml", "sitemap.txt", "Sitemap.XML", "sitemap-1.xml",
        "sitemap-12.xml", "SITEMAP-3.XML"}) {
    EXPECT_TRUE(IsSitemapOutputName(name)) << name;
  }
  for (const char* name : {"", "sitemap", "sitemap.htm", "sitemap-.xml",
                           "sitemap-1a.xml", "sitemap-1.txt", "report.json",
                           "xsitemap.xml", ".sitemap.xml.quillon-tmp-Ab12Cd"}) {
    EXPECT_FALSE(IsSitemapOutputName(name)) << name;
  }
}

TEST(SitemapWriter, StaleNumberedFiles) {
  const std::vector<DirEntry> names = {
      {"sitemap-1.xml", EntryKind::kFile},
      {"sitemap-3.xml", EntryKind::kFile},
      {"sitemap-12.xml", EntryKind::kFile},
      {"sitemap-03.xml", EntryKind::kFile},
      {"sitemap-x.xml", EntryKind::kFile},
      {"Sitemap-5.xml", EntryKind::kFile},
      {"sitemap-4.xml", EntryKind::kFolder},
      {"sitemap-.xml", EntryKind::kFile},
  };
  // Only numbered files above the count of 2 are stale, and they come back in their given order.
  // Names with a leading zero, with a different case, with no digits, or that are folders are not
  // taken as stale. With a count of 0, all three well-formed ones are stale.
  EXPECT_EQ((std::vector<std::string>{"sitemap-3.xml", "sitemap-12.xml"}),
            StaleSitemapNames(names, 2));
  EXPECT_EQ(3u, StaleSitemapNames(names, 0).size());
}

}  // namespace
}  // namespace quillon
