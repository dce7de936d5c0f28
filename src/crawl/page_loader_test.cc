#include "crawl/page_loader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "text/byte_string.h"
#include "text/failure.h"

namespace quillon {
namespace {

// The 1-based line of the byte at `offset`, given where lines begin.
std::uint32_t LineAt(const std::vector<std::uint32_t>& line_starts,
                     std::size_t offset) {
  const auto after =
      std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  return static_cast<std::uint32_t>(after - line_starts.begin()) + 1;
}

std::string S(const char* bytes, std::size_t n) {
  return std::string(bytes, n);
}

struct LoadCase {
  std::string bytes;
  std::string expected;
};

const LoadCase kCases[] = {
    {"", ""},
    {" \t\r\n \r\n\t", ""},
    {"\x1A"
     "abc",
     ""},  // Ctrl-Z first: nothing is read
    {"A\r\nB\r\n", "A\r\nB"},
    {"A\nB", "A\r\nB"},
    {"A\rB", "AB"},  // a lone CR is dropped
    {"A\r\r\nB", "A\r\nB"},
    {"A\r\n\x1A"
     "B",
     "A"},  // Ctrl-Z starts a line: the end
    {"A\x1A"
     "B\r\nC",
     "A\x1A"
     "B\r\nC"},                          // Ctrl-Z inside a line stays
    {"  A \r\n  B  \r\n", "A \r\n  B"},  // only the ends are trimmed
    {"\xA0x\xA0", "\xA0x\xA0"},
    {"A\n\nB\n", "A\r\n\r\nB"},
    {"A\n\rB", "A\r\nB"},  // LF, then a lone CR
    {S("A\0B\n", 4), S("A\0B", 3)},
    {"\r\r\rA", "A"},
    {"A\r", "A"},
};

TEST(PageLoader, LineEndsCtrlZAndTrimming) {
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, LoadPageText(c.bytes, "\r\n")) << c.bytes;
  }
}

// The scanner's in-place load must equal the file's text with its line
// breaks turned into blanks.
TEST(PageLoader, BlankJoinedLoadIsTheTextWithBlanks) {
  std::vector<std::string> inputs;
  for (const auto& c : kCases) inputs.push_back(c.bytes);
  inputs.push_back("x\n\r\n\r\n\n\ry z\r");
  // Without CRs, where the load takes its one-pass way.
  inputs.push_back(
      "A\x1A"
      "B\nC\n\x1A"
      "D\n\x1A");
  inputs.push_back("\n A\n\nB\x1A\n");
  inputs.push_back(std::string(5000, 'a') + "\r\n" + std::string(3000, 'b'));
  for (const auto& bytes : inputs) {
    std::string expected = LoadPageText(bytes, "\r\n");
    expected = ReplaceAll(expected, "\r\n", " ");
    std::string in_place = bytes;
    LoadPageTextWithBlanks(in_place);
    EXPECT_EQ(expected, in_place) << bytes;
  }
}

TEST(PageLoader, AnEmptyFileMayComeWithoutABuffer) {
  EXPECT_EQ("", LoadPageTextWithBlanks(nullptr, 0));
}

TEST(PageLoader, ALongLineIsReadWhole) {
  const std::string line(1 << 20, 'x');
  EXPECT_EQ(line, LoadPageText(line + "\n", "\r\n"));
}

TEST(PageLoader, ReadPageTextReadsThroughTheSite) {
  FakeFileSystem fs;
  fs.AddFile("Quillon.ini", "mysite\ndaily\n");
  SiteFolder site(fs);
  EXPECT_EQ("mysite\r\ndaily", ReadPageText(site, "quillon.ini"));
  fs.FailRead("Quillon.ini", 32);
  SiteFolder again(fs);
  try {
    ReadPageText(again, "Quillon.ini");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(FailureKind::kInOutError, f.kind());
    EXPECT_EQ("I/O error 32", f.message());
    EXPECT_EQ("Quillon.ini", f.file());
  }
}

// The line of each "x" in a page, as the text with blanks and its line
// starts give it: every LF of the file ends a line, whatever CRs, CR LF
// pairs or Ctrl-Z the page holds, and the blank-joined text moves.
TEST(PageLoader, LineStartsGiveTheLineOfTheFileAsStored) {
  struct Case {
    std::string bytes;
    std::vector<std::uint32_t> lines;  // of each "x", in order
  };
  std::vector<Case> cases = {
      {"x", {1}},
      {"x\nx\n\nx", {1, 2, 4}},
      {"\n\n  x", {3}},                // leading blanks trimmed
      {"x\r\nx\r\n\r\nx", {1, 2, 4}},  // CR LF
      {"a\rb\rx\nx", {1, 2}},          // lone CRs end no line
      {"\r\n\r\r\nx\rx", {3, 3}},
      {"\n\rx\n", {2}},     // LF CR
      {"x\n\x1a\nx", {1}},  // the text ends at the Ctrl-Z
  };
  // Lines of every length up to twice sixteen bytes, LFs alone and with
  // CRs, a lone CR or a Ctrl-Z only at the end: a line end is found
  // wherever it stands in a long text.
  for (const std::string end : {"\n", "\r\n"}) {
    for (const std::string last : {"x", "x\r", "\x1ax"}) {
      Case lines;
      for (std::uint32_t n = 1; n <= 34; ++n) {
        lines.bytes += 'x';
        lines.bytes.append(n % 33, 'a');
        lines.bytes += end;
        lines.lines.push_back(n);
      }
      lines.bytes += last;
      if (last[0] == 'x') lines.lines.push_back(35);
      cases.push_back(lines);
    }
  }
  for (const Case& c : cases) {
    std::string bytes = c.bytes;
    std::vector<std::uint32_t> starts;
    const std::string_view text =
        LoadPageTextWithBlanks(bytes.data(), bytes.size(), &starts);
    std::vector<std::uint32_t> lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == 'x') {
        lines.push_back(LineAt(
            starts, static_cast<std::size_t>(text.data() + i - bytes.data())));
      }
    }
    EXPECT_EQ(c.lines, lines) << ::testing::PrintToString(c.bytes);
    // Asking for lines changes nothing in the text.
    std::string plain = c.bytes;
    EXPECT_EQ(text, LoadPageTextWithBlanks(plain.data(), plain.size()));
  }
}

}  // namespace
}  // namespace quillon
