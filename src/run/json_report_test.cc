/*
 * Tests AppendJsonMember's escaping and JsonReport's streamed document. Single members are checked
 * for escaped bytes, and for an extra "_bytes" member when a value is not UTF-8. Whole documents
 * are pulled with Next and joined. The fixture feeds a CheckReport with entered pages and links to
 * missing targets, then calls Finish before a JsonReport is built over it. AddPage calls then
 * supply each page entry's location, lastmod and no_entry.
 */
#include "run/json_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillon {
namespace {

// The whole document, its pieces joined.
std::string Joined(JsonReport& json) {
  std::string all;
  // Next fills piece and returns false once the document is done, so the loop stops at the end.
  for (std::string piece; json.Next(piece);) all += piece;
  return all;
}

TEST(JsonReport, MembersAreValidJsonAndKeepEveryByte) {
  struct Case {
    std::string value;
    std::string member;
  } cases[] = {
      {"a/b.html", R"("n": "a/b.html")"},
      {"", R"("n": "")"},
      {"q\"b\\s/", R"("n": "q\"b\\s/")"},
      {std::string("c\r\n\t\x01\x1f\x7f", 7),
       "\"n\": \"c\\r\\n\\t\\u0001\\u001F\x7f\""},
      {std::string("n\0l", 3), R"("n": "n\u0000l")"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"n\": \"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Not UTF-8: U+FFFD for each stray byte, and the bytes themselves.
      {"Caf\xe9.htm",
       "\"n\": \"Caf\xef\xbf\xbd.htm\", \"n_bytes\": \"Caf%E9.htm\""},
      {"\xc0\xaf \xed\xa0\x80",
       "\"n\": \"\xef\xbf\xbd\xef\xbf\xbd "
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\", "
       "\"n_bytes\": \"%C0%AF%20%ED%A0%80\""},
  };
  // The printed value shows which case failed, since several hold bytes a plain message would
  // hide.
  for (const Case& c : cases) {
    std::string out;
    AppendJsonMember(out, "n", c.value);
    EXPECT_EQ(c.member, out) << ::testing::PrintToString(c.value);
  }
}

// Long values are scanned several bytes at a time: a byte to escape is
// found wherever it stands, and the bytes around it are kept.
TEST(JsonReport, AByteToEscapeIsFoundAnywhereInALongValue) {
  const struct {
    std::string byte;
    std::string written;
  } specials[] = {{"\"", "\\\""},          {"\\", "\\\\"}, {"\x01", "\\u0001"},
                  {"\x1f", "\\u001F"},     {" ", " "},     {"\x7f", "\x7f"},
                  {"\xc3\xa9", "\xc3\xa9"}};
  const std::string plain = "abcdefghijklmnopqrstu";
  for (const auto& special : specials) {
    // `at` takes every value from 0 to 21, so the byte is tried before, inside and after the plain
    // bytes. Space, DEL and a two-byte UTF-8 letter must come through unchanged.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string out;
      AppendJsonMember(out, "n",
                       plain.substr(0, at) + special.byte + plain.substr(at));
      EXPECT_EQ("\"n\": \"" + plain.substr(0, at) + special.written +
                    plain.substr(at) + "\"",
                out)
          << ::testing::PrintToString(special.byte) << " at " << at;
    }
  }
  std::string out;
  // A stray byte at offset 10 of a long value must still be found: U+FFFD in "n" and %80 in
  // "n_bytes".
  AppendJsonMember(out, "n", "abcdefghij\x80klmnopq");
  EXPECT_EQ(
      "\"n\": \"abcdefghij\xef\xbf\xbdklmnopq\", \"n_bytes\": "
      "\"abcdefghij%80klmnopq\"",
      out);
}

// A located report told of pages and of links to missing targets.
class JsonReportTest : public ::testing::Test {
 protected:
  void Page(const std::string& path) {
    EnteredPage page;
    // Page numbers count up from 0 with each call. Missing attaches its link to the latest page,
    // so a Page call must come first.
    page.number = pages_++;
    page.file = path;
    links_.PageEntered(page);
  }
  void Missing(std::uint32_t line, const std::string& target) {
    MetLink link;
    link.page = pages_ - 1;
    link.kind = TargetKind::kMissing;
    link.line = line;
    // Interning gives equal targets one id and key, which is what groups links under a single
    // missing target.
    link.link = names_.links.Intern(target);
    link.key = names_.links.Key(link.link);
    link.href_is_text = true;
    links_.LinkMet(link);
  }
  CrawlNames names_;
  // Declared after names_, which it is built from, so names_ is constructed first.
  CheckReport links_{names_};
  std::uint32_t pages_ = 0;
};

TEST_F(JsonReportTest, AnEmptyReportHasEveryPart) {
  // Finish with an empty list: there are no page files, so there are no orphan pages.
  links_.Finish({});
  JsonReport json("http://mysite/", links_);
  // Every section appears even when empty, and the summary has all eight counts at zero.
  EXPECT_EQ(
      "{\n\"base_address\": \"http://mysite/\",\n\"pages\": [],\n"
      "\"missing_targets\": [],\n\"external_links\": [],\n"
      "\"case_mismatches\": [],\n\"orphan_pages\": [],\n"
      "\"broken_fragments\": [],\n\"broken_resources\": [],\n"
      "\"summary\": {\"broken_links\": 0, \"missing_targets\": 0, "
      "\"pages_with_broken_links\": 0, \"case_mismatches\": 0, "
      "\"orphan_pages\": 0, \"external_links\": 0, "
      "\"broken_fragments\": 0, \"broken_resources\": 0}\n}\n",
      Joined(json));
}

// The document comes in pieces of bounded size that join into valid JSON.
TEST_F(JsonReportTest, ALargeReportComesInPieces) {
  const std::string path(40, 'p');
  for (std::uint32_t page = 0; page < 5000; ++page) {
    Page(path + std::to_string(page) + ".html");
    // page % 7 cycles through seven names, so 5000 links go to seven targets, and gone0 is met
    // first, on page 0.
    Missing(3, "gone" + std::to_string(page % 7) + ".htm");
  }
  links_.Finish({});
  JsonReport json("http://mysite/", links_);
  for (std::uint32_t page = 0; page < 5000; ++page) {
    // Odd pages get "excluded" as no_entry and even pages an empty one; the entry expected for
    // page 1 shows the excluded form.
    json.AddPage("http://mysite/" + path, std::nullopt,
                 page % 2 ? "excluded" : "");
  }
  std::string piece;
  std::string all;
  int pieces = 0;
  while (json.Next(piece)) {
    // 2u << 16 is 131072 bytes, the bound each piece must stay under.
    EXPECT_LT(piece.size(), 2u << 16);
    all += piece;
    ++pieces;
  }
  EXPECT_GT(pieces, 5);
  // Past the end, Next still returns false and leaves piece empty.
  EXPECT_FALSE(json.Next(piece));
  EXPECT_TRUE(piece.empty());
  std::size_t pages = 0;
  for (auto at = all.find("\n{\"path\": "); at != std::string::npos;
       at = all.find("\n{\"path\": ", at + 1)) {
    ++pages;
  }
  EXPECT_EQ(5000u, pages);
  EXPECT_EQ(7u, links_.missing_targets().size());
  EXPECT_NE(std::string::npos,
            all.find("{\"path\": \"" + path +
                     "1.html\", \"location\": \"http://mysite/" + path +
                     "\", \"lastmod\": null, \"no_entry\": \"excluded\"}"));
  // Each target once, with all its links, in the order of their places.
  EXPECT_NE(
      std::string::npos,
      all.find("{\"target\": \"gone0.htm\", \"links\": [{\"page\": \"" + path +
               "0.html\", \"line\": 3, \"href\": \"gone0.htm\"}, "));
  // Equal brace counts are a rough check that the joined pieces form whole objects.
  EXPECT_EQ(std::count(all.begin(), all.end(), '{'),
            std::count(all.begin(), all.end(), '}'));
}

TEST_F(JsonReportTest, EveryLocationComesBackWhole) {
  // A location is kept as the number of its folder part and the rest:
  // many folders, and locations without one, come back as given.
  constexpr std::uint32_t kFolders = 20000;
  // An empty location, one without a slash, one that is only a slash, and one ending in a slash
  // cover texts with no folder part or no rest.
  std::vector<std::string> locations = {"", "noslash", "/", "http://h/a/"};
  for (std::uint32_t i = 0; i < kFolders; ++i) {
    std::string location = "http://mysite/f";
    location += std::to_string(i);
    location += "/p.html";
    locations.push_back(location);
  }
  // Paths p0, p1 and so on tie each entry to its location by index.
  for (std::uint32_t page = 0; page < locations.size(); ++page) {
    std::string path = std::to_string(page);
    path.insert(path.begin(), 'p');
    Page(path);
  }
  links_.Finish({});
  JsonReport json("http://mysite/", links_);
  for (const std::string& location : locations) {
    json.AddPage(location, std::nullopt, "");
  }
  const std::string all = Joined(json);
  std::size_t at = 0;
  for (std::uint32_t page = 0; page < locations.size(); ++page) {
    std::string entry = "{\"path\": \"p";
    entry += std::to_string(page);
    entry += "\", \"location\": \"";
    entry += locations[page];
    entry += "\", ";
    // The search resumes from the last match, so the entries must also come in page order.
    at = all.find(entry, at);
    ASSERT_NE(std::string::npos, at) << locations[page];
  }
}

}  // namespace
}  // namespace quillon
