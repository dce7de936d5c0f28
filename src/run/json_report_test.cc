#include "run/json_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillon {
namespace {

TEST(JsonReport, MembersAreValidJsonAndKeepEveryByte) {
  struct Case {
    std::string value;
    std::string member;
  } cases[] = {
      {"a/b.html", R"("n": "a/b.html")"},
      {"", R"("n": "")"},
      {"q\"b\\s/", R"("n": "q\"b\\s/")"},
      {std::string("c\r\n\t\x01\x1f\x7f", 7), "\"n\": \"c\\r\\n\\t\\u0001\\u001F\x7f\""},
      {std::string("n\0l", 3), R"("n": "n\u0000l")"},
      {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"n\": \"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Not UTF-8: U+FFFD for each stray byte, and the bytes themselves.
      {"Caf\xe9.htm", "\"n\": \"Caf\xef\xbf\xbd.htm\", \"n_bytes\": \"Caf%E9.htm\""},
      {"\xc0\xaf \xed\xa0\x80", "\"n\": \"\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\", "
                                "\"n_bytes\": \"%C0%AF%20%ED%A0%80\""},
  };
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
  } specials[] = {{"\"", "\\\""},   {"\\", "\\\\"},
                  {"\x01", "\\u0001"}, {"\x1f", "\\u001F"},
                  {" ", " "},          {"\x7f", "\x7f"},
                  {"\xc3\xa9", "\xc3\xa9"}};
  const std::string plain = "abcdefghijklmnopqrstu";
  for (const auto& special : specials) {
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string out;
      AppendJsonMember(out, "n", plain.substr(0, at) + special.byte +
                                     plain.substr(at));
      EXPECT_EQ("\"n\": \"" + plain.substr(0, at) + special.written +
                    plain.substr(at) + "\"",
                out)
          << ::testing::PrintToString(special.byte) << " at " << at;
    }
  }
  std::string out;
  AppendJsonMember(out, "n", "abcdefghij\x80klmnopq");
  EXPECT_EQ("\"n\": \"abcdefghij\xef\xbf\xbdklmnopq\", \"n_bytes\": "
            "\"abcdefghij%80klmnopq\"",
            out);
}

TEST(JsonReport, AnEmptyReportHasEveryPart) {
  LinkReport links;
  links.Finish({});
  JsonReport json("http://mysite/", links);
  EXPECT_EQ(
      "{\n\"base_address\": \"http://mysite/\",\n\"pages\": [],\n"
      "\"missing_targets\": [],\n\"external_links\": [],\n"
      "\"case_mismatches\": [],\n\"orphan_pages\": [],\n"
      "\"summary\": {\"broken_links\": 0, \"missing_targets\": 0, "
      "\"pages_with_broken_links\": 0, \"case_mismatches\": 0, "
      "\"orphan_pages\": 0, \"external_links\": 0}\n}\n",
      json.Joined());
}

// The document comes in pieces of bounded size that join into valid JSON.
TEST(JsonReport, ALargeReportComesInPieces) {
  LinkReport links;
  MetLink link;
  link.kind = TargetKind::kMissing;
  link.line = 3;
  const std::string path(40, 'p');
  for (std::uint32_t page = 0; page < 5000; ++page) {
    const std::string name = path + std::to_string(page) + ".html";
    links.PageEntered(name);
    link.page = name;
    link.href = link.target = "gone.htm";
    link.target_key = page % 7;
    links.LinkMet(link);
  }
  links.Finish({});
  JsonReport json("http://mysite/", links);
  for (std::uint32_t page = 0; page < 5000; ++page) {
    json.AddPage("http://mysite/" + path, std::nullopt, page % 2 ? "excluded" : "");
  }
  std::string piece;
  std::string all;
  int pieces = 0;
  while (json.Next(piece)) {
    EXPECT_LT(piece.size(), 2u << 16);
    all += piece;
    ++pieces;
  }
  EXPECT_GT(pieces, 5);
  EXPECT_FALSE(json.Next(piece));
  EXPECT_TRUE(piece.empty());
  std::size_t pages = 0;
  for (auto at = all.find("\n{\"path\": "); at != std::string::npos;
       at = all.find("\n{\"path\": ", at + 1)) {
    ++pages;
  }
  EXPECT_EQ(5000u, pages);
  EXPECT_EQ(7u, links.missing_targets().size());
  EXPECT_NE(std::string::npos,
            all.find("{\"path\": \"" + path + "1.html\", \"location\": \"http://mysite/" +
                     path + "\", \"lastmod\": null, \"no_entry\": \"excluded\"}"));
}

TEST(JsonReport, EveryLocationComesBackWhole) {
  // A location is kept as the number of its folder part and the rest:
  // many folders, and locations without one, come back as given.
  constexpr std::uint32_t kFolders = 20000;
  LinkReport links;
  std::vector<std::string> locations = {"", "noslash", "/", "http://h/a/"};
  for (std::uint32_t i = 0; i < kFolders; ++i) {
    std::string location = "http://mysite/f";
    location += std::to_string(i);
    location += "/p.html";
    locations.push_back(location);
  }
  for (std::uint32_t page = 0; page < locations.size(); ++page) {
    std::string path = "p";
    path += std::to_string(page);
    links.PageEntered(path);
  }
  links.Finish({});
  JsonReport json("http://mysite/", links);
  for (const std::string& location : locations) {
    json.AddPage(location, std::nullopt, "");
  }
  const std::string all = json.Joined();
  std::size_t at = 0;
  for (std::uint32_t page = 0; page < locations.size(); ++page) {
    std::string entry = "{\"path\": \"p";
    entry += std::to_string(page);
    entry += "\", \"location\": \"";
    entry += locations[page];
    entry += "\", ";
    at = all.find(entry, at);
    ASSERT_NE(std::string::npos, at) << locations[page];
  }
}

// A large report is made in batches whose halves are made on two threads:
// the document is the one made on one thread, whatever the batch's halves
// hold (targets with one link, several or none counted yet).
TEST(JsonReport, TwoThreadsMakeTheSameDocument) {
  LinkReport links;
  for (std::uint32_t page = 0; page < 300; ++page) {
    const std::string name = "page" + std::to_string(page * 10 + 1000) + ".html";
    links.PageEntered(name);
    for (std::uint32_t n = 0; n < page % 4; ++n) {
      MetLink link;
      link.page = name;
      link.line = n + 1;
      link.kind = n % 2 ? TargetKind::kExternal : TargetKind::kMissing;
      link.target_key = (page * 7 + n) % 97;
      std::string text = n % 2 ? "http://x/" : "gone-";
      text += std::to_string(link.target_key);
      link.target = link.href = text;
      links.LinkMet(link);
    }
  }
  links.Finish({});
  std::string documents[2];
  for (const ThreadUse threads : {ThreadUse::kOff, ThreadUse::kAlways}) {
    const int k = threads == ThreadUse::kOff ? 0 : 1;
    JsonReport json("http://mysite/", links, threads);
    for (std::uint32_t page = 0; page < 300; ++page) {
      json.AddPage("http://mysite/page" + std::to_string(page * 10 + 1000) + ".html",
                   "2024-01-01T00:00:00+00:00", "");
    }
    std::string piece;
    while (json.Next(piece)) documents[k] += piece;
  }
  EXPECT_EQ(documents[0], documents[1]);
  EXPECT_NE(std::string::npos, documents[0].find("\"target\": \"gone-"));
  EXPECT_NE(std::string::npos, documents[0].find("\"target\": \"http://x/"));
}

}  // namespace
}  // namespace quillon
