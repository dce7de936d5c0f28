// The reading of <meta> and <link> tags, and the scan of a page that calls
// it, on arbitrary bytes: the input is a page and a tag, separated by the
// first NUL byte ("<" is put in front of the tag). Checks:
// - the anchors of the page are the same whether its tags are read or not,
//   and are the ones a plain search finds: "<a " and its tag up to the first
//   ">", the next one from there, none on a refresh page;
// - a tag takes at most its name and 4,096 bytes, and ends at a ">" unless it
//   runs into that limit or the end of the text; what it says does not
//   depend on the bytes after those it took;
// - a tag that stands after the reach of every earlier tag is read as it
//   would be alone, and the first canonical link and any noindex count.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/href_extractor.h"
#include "crawl/page_meta.h"
#include "crawl/page_scanner.h"
#include "fuzz/fuzz_check.h"
#include "text/case_table.h"

namespace {

// The attributes of a tag are read for this many bytes after "<meta ".
constexpr std::size_t kReach = 6 + 4096;

struct Anchor {
  std::string_view href;
  std::size_t at;
  bool operator==(const Anchor&) const = default;
};

std::vector<Anchor> ScannedAnchors(std::string_view page,
                                   quillon::PageMeta* meta) {
  std::vector<Anchor> anchors;
  quillon::ForEachAnchorHrefAt(
      page,
      [&](std::string_view href, const char* at) {
        anchors.push_back({href, static_cast<std::size_t>(at - page.data())});
      },
      meta);
  return anchors;
}

bool SameLetters(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (quillon::UpperCaseByte(static_cast<unsigned char>(text[at + i])) !=
        quillon::UpperCaseByte(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

std::vector<Anchor> PlainAnchors(std::string_view page) {
  for (std::size_t at = 0; at < page.size(); ++at) {
    if (page[at] == '<' &&
        SameLetters(page, at, "<meta HTTP-EQUIV=\"Refresh\"")) {
      return {};
    }
  }
  std::vector<Anchor> anchors;
  for (std::size_t at = 0; at + 3 <= page.size(); ++at) {
    if (page[at] != '<' || (page[at + 1] != 'a' && page[at + 1] != 'A') ||
        page[at + 2] != ' ') {
      continue;
    }
    const std::size_t gt = page.find('>', at);
    const std::size_t end = gt == std::string_view::npos ? page.size() : gt + 1;
    anchors.push_back({quillon::ExtractHref(page.substr(at, end - at)), at});
    if (gt == std::string_view::npos) break;
    at = gt;
  }
  return anchors;
}

quillon::PageMeta MetaOf(std::string_view page) {
  quillon::PageMeta meta;
  ScannedAnchors(page, &meta);
  return meta;
}

bool SameMeta(const quillon::PageMeta& a, const quillon::PageMeta& b) {
  return a.noindex == b.noindex && a.has_canonical == b.has_canonical &&
         a.canonical == b.canonical;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool StartsTag(std::string_view tag) {
  if (tag.size() <= 6 || !(IsBlank(tag[5]) || tag[5] == '/')) return false;
  std::string name(tag.substr(1, 4));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name == "meta" || name == "link";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view page = input.substr(0, nul);
  const std::string tag =
      "<" +
      std::string(nul == std::string_view::npos ? "" : input.substr(nul + 1));

  const std::vector<Anchor> plain = PlainAnchors(page);
  FUZZ_CHECK(ScannedAnchors(page, nullptr) == plain);
  quillon::PageMeta page_meta;
  FUZZ_CHECK(ScannedAnchors(page, &page_meta) == plain);

  // One tag alone.
  quillon::PageMeta tag_meta;
  const std::size_t used = quillon::ReadMetaTag(tag, tag_meta);
  if (!StartsTag(tag)) {
    FUZZ_CHECK(used == 0);
    FUZZ_CHECK(SameMeta(tag_meta, quillon::PageMeta()));
  } else {
    const std::size_t most = std::min(tag.size(), kReach);
    FUZZ_CHECK(used > 6 && used <= most);
    FUZZ_CHECK(used == most || tag[used - 1] == '>');
    quillon::PageMeta cut_meta;
    FUZZ_CHECK(quillon::ReadMetaTag(std::string_view(tag).substr(0, used),
                                    cut_meta) == used);
    FUZZ_CHECK(SameMeta(cut_meta, tag_meta));
  }

  // The tag after the reach of every tag of the page.
  const std::string padded = std::string(page) + std::string(kReach, ' ');
  const quillon::PageMeta before = MetaOf(padded);
  const quillon::PageMeta alone = MetaOf(tag);
  const quillon::PageMeta both = MetaOf(padded + tag);
  FUZZ_CHECK(both.noindex == (before.noindex || alone.noindex));
  FUZZ_CHECK(both.has_canonical ==
             (before.has_canonical || alone.has_canonical));
  FUZZ_CHECK(both.canonical ==
             (before.has_canonical ? before.canonical : alone.canonical));
  return 0;
}
