#include "run/json_report.h"

#include <gtest/gtest.h>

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

TEST(JsonReport, AnEmptyReportHasEveryPart) {
  LinkReport links;
  links.Finish({});
  JsonReport json("http://mysite/");
  EXPECT_EQ(
      "{\n\"base_address\": \"http://mysite/\",\n\"pages\": [],\n"
      "\"missing_targets\": [],\n\"external_links\": [],\n"
      "\"case_mismatches\": [],\n\"orphan_pages\": [],\n"
      "\"summary\": {\"broken_links\": 0, \"missing_targets\": 0, "
      "\"pages_with_broken_links\": 0, \"case_mismatches\": 0, "
      "\"orphan_pages\": 0, \"external_links\": 0}\n}\n",
      json.Finish(links).Joined());
}

}  // namespace
}  // namespace quillon
