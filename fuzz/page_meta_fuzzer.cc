// The scan of a page's tags on arbitrary bytes, against a plain
// byte-by-byte reading of the same rules written as a browser's tokenizer
// states. Checks:
// - the start tags found, and where each ends, are the reference's: none in
//   a comment or in the text of script, style and the like; a tag ends at
//   the first ">" outside a quoted value;
// - the anchors are ExtractHref of each "a" tag, none on a refresh page;
// - what the page's <meta>, <link> and <base> tags say is what reading the
//   reference's tags one by one says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/href_extractor.h"
#include "crawl/page_meta.h"
#include "crawl/page_scanner.h"
#include "crawl/tag_scanner.h"
#include "fuzz/fuzz_check.h"
#include "text/case_table.h"

namespace {

struct Tag {
  std::size_t begin, end;
  bool operator==(const Tag&) const = default;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Where the tag whose attributes begin at `at` ends, by the tokenizer's
// attribute states.
std::size_t ReferenceTagEnd(std::string_view t, std::size_t at) {
  enum { kBefore, kName, kAfterName, kBeforeValue, kDouble, kSingle, kBare };
  int state = kBefore;
  for (std::size_t i = at; i < t.size(); ++i) {
    const char c = t[i];
    switch (state) {
      case kBefore:
        if (c == '>') return i + 1;
        if (!IsBlank(c) && c != '/') state = kName;
        break;
      case kName:
        if (c == '>') return i + 1;
        if (IsBlank(c)) state = kAfterName;
        if (c == '/') state = kBefore;
        if (c == '=') state = kBeforeValue;
        break;
      case kAfterName:
        if (c == '>') return i + 1;
        if (c == '/') state = kBefore;
        if (c == '=') state = kBeforeValue;
        if (!IsBlank(c) && c != '/' && c != '=') state = kName;
        break;
      case kBeforeValue:
        if (c == '>') return i + 1;
        if (c == '"') state = kDouble;
        if (c == '\'') state = kSingle;
        if (!IsBlank(c) && c != '"' && c != '\'') state = kBare;
        break;
      case kDouble:
        if (c == '"') state = kBefore;
        break;
      case kSingle:
        if (c == '\'') state = kBefore;
        break;
      case kBare:
        if (c == '>') return i + 1;
        if (IsBlank(c)) state = kBefore;
        break;
    }
  }
  return t.size();
}

std::vector<Tag> ReferenceTags(std::string_view t) {
  static const char* const kRawText[] = {"script",  "style",    "textarea",
                                         "title",   "xmp",      "iframe",
                                         "noembed", "noframes", "plaintext"};
  std::vector<Tag> tags;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] != '<') {
      ++i;
      continue;
    }
    if (t.substr(i, 4) == "<!--") {
      const std::size_t close = t.find("-->", i + 2);
      if (close == std::string_view::npos) break;
      i = close + 3;
      continue;
    }
    if (i + 1 >= t.size() || !IsLetter(t[i + 1])) {
      ++i;
      continue;
    }
    std::size_t k = i + 1;
    while (k < t.size() && !IsBlank(t[k]) && t[k] != '/' && t[k] != '>') ++k;
    if (k == t.size()) break;
    const std::size_t end = ReferenceTagEnd(t, k);
    tags.push_back({i, end});
    const std::string name = Lower(t.substr(i + 1, k - i - 1));
    i = end;
    bool raw = false;
    for (const char* r : kRawText) raw = raw || name == r;
    if (!raw) continue;
    if (name == "plaintext") break;
    std::size_t close = i;
    for (;; ++close) {
      close = t.find("</", close);
      if (close == std::string_view::npos) break;
      const std::size_t after = close + 2 + name.size();
      if (after < t.size() && Lower(t.substr(close + 2, name.size())) == name &&
          (IsBlank(t[after]) || t[after] == '/' || t[after] == '>')) {
        break;
      }
    }
    if (close == std::string_view::npos) break;
    i = close;
  }
  return tags;
}

// True when `text` begins with `word`, letter case ignored as the program
// ignores it.
bool SameLetters(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (quillon::UpperCaseByte(static_cast<unsigned char>(text[i])) !=
        quillon::UpperCaseByte(static_cast<unsigned char>(word[i]))) {
      return false;
    }
  }
  return true;
}

bool SameMeta(const quillon::PageMeta& a, const quillon::PageMeta& b) {
  return a.noindex == b.noindex && a.has_canonical == b.has_canonical &&
         a.canonical == b.canonical && a.has_base == b.has_base &&
         a.base == b.base && a.has_redirect == b.has_redirect &&
         a.redirect == b.redirect &&
         a.alternates.size() == b.alternates.size() &&
         std::equal(a.alternates.begin(), a.alternates.end(),
                    b.alternates.begin(),
                    [](const quillon::PageMeta::Alternate& x,
                       const quillon::PageMeta::Alternate& y) {
                      return x.language == y.language && x.href == y.href;
                    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);

  std::vector<Tag> scanned;
  quillon::ForEachStartTag(page, [&](const quillon::StartTag& tag) {
    FUZZ_CHECK(tag.text.data() >= page.data() &&
               tag.text.data() + tag.text.size() <= page.data() + page.size());
    const auto begin = static_cast<std::size_t>(tag.text.data() - page.data());
    scanned.push_back({begin, begin + tag.text.size()});
  });
  const std::vector<Tag> reference = ReferenceTags(page);
  FUZZ_CHECK(scanned == reference);

  std::vector<std::string_view> expected_hrefs;
  quillon::PageMeta expected_meta;
  bool refresh = false;
  for (const Tag& t : reference) {
    quillon::StartTag tag;
    tag.text = page.substr(t.begin, t.end - t.begin);
    std::size_t k = 1;
    while (k < tag.text.size() && !IsBlank(tag.text[k]) && tag.text[k] != '/' &&
           tag.text[k] != '>') {
      ++k;
    }
    tag.name = tag.text.substr(1, k - 1);
    if (Lower(tag.name) == "a") {
      expected_hrefs.push_back(quillon::ExtractHref(tag.text));
    }
    refresh = refresh || SameLetters(tag.text, "<meta HTTP-EQUIV=\"Refresh\"");
    quillon::ReadMetaTag(tag, expected_meta);
  }
  if (refresh) expected_hrefs.clear();

  std::vector<std::string_view> hrefs;
  quillon::PageMeta meta;
  quillon::ForEachAnchorHrefAt(
      page, [&](std::string_view href, const char*) { hrefs.push_back(href); },
      &meta);
  FUZZ_CHECK(hrefs == expected_hrefs);
  FUZZ_CHECK(SameMeta(meta, expected_meta));
  // A refresh's URL is a non-empty part of the content it was read from.
  if (const auto url = quillon::RefreshUrl(page)) {
    FUZZ_CHECK(!url->empty());
    FUZZ_CHECK(url->data() >= page.data() &&
               url->data() + url->size() <= page.data() + page.size());
  }
  return 0;
}
