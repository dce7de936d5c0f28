#include "crawl/page_meta.h"

namespace quillon {
namespace {

// A <meta> or <link> tag longer than this is no tag a page means: reading
// its attributes stops there.
constexpr std::size_t kMaxTagBytes = 4096;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// `text` equals `lower` (which is in lower case), ASCII letter case ignored.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

// True when `value`, split at blanks and commas, holds the word `lower`.
bool HoldsWord(std::string_view value, std::string_view lower) {
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (IsBlank(value[i]) || value[i] == ',')) ++i;
    const std::size_t begin = i;
    while (i < value.size() && !IsBlank(value[i]) && value[i] != ',') ++i;
    if (i > begin &&
        EqualsIgnoringCase(value.substr(begin, i - begin), lower)) {
      return true;
    }
  }
  return false;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The attributes of one tag, read the way a browser reads them: names up to
// a blank, "/", ">" or "="; values quoted with either quote or bare. The
// first of two attributes of one name counts. `end` is how many bytes were
// read: up to and including the ">" that ends the tag, or all.
struct Attributes {
  bool has_name = false, has_content = false, has_rel = false, has_href = false;
  std::string_view name, content, rel, href;
  std::size_t end = 0;
};

Attributes ReadAttributes(std::string_view tag) {
  Attributes a;
  std::size_t i = 0;
  const std::size_t n = tag.size();
  for (;;) {
    while (i < n && (IsBlank(tag[i]) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') {
      a.end = i < n ? i + 1 : n;
      break;
    }
    const std::size_t name_begin = i;
    ++i;  // a name may begin with "="
    while (i < n && !IsBlank(tag[i]) && tag[i] != '/' && tag[i] != '>' &&
           tag[i] != '=') {
      ++i;
    }
    const std::string_view name = tag.substr(name_begin, i - name_begin);
    while (i < n && IsBlank(tag[i])) ++i;
    std::string_view value;
    if (i < n && tag[i] == '=') {
      ++i;
      while (i < n && IsBlank(tag[i])) ++i;
      if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i++];
        const std::size_t begin = i;
        while (i < n && tag[i] != quote) ++i;
        value = tag.substr(begin, i - begin);
        if (i < n) ++i;
      } else {
        const std::size_t begin = i;
        while (i < n && !IsBlank(tag[i]) && tag[i] != '>') ++i;
        value = tag.substr(begin, i - begin);
      }
    }
    const auto take = [&](std::string_view wanted, bool& has,
                          std::string_view& out) {
      if (!has && EqualsIgnoringCase(name, wanted)) {
        has = true;
        out = value;
      }
    };
    take("name", a.has_name, a.name);
    take("content", a.has_content, a.content);
    take("rel", a.has_rel, a.rel);
    take("href", a.has_href, a.href);
  }
  return a;
}

}  // namespace

std::size_t ReadMetaTag(std::string_view text, PageMeta& meta) {
  // "<meta" or "<link", then a blank or "/" before the attributes.
  constexpr std::size_t kAttributes = 6;
  if (text.size() <= kAttributes || (!IsBlank(text[5]) && text[5] != '/')) {
    return 0;
  }
  const std::string_view tag_name = text.substr(1, 4);
  const bool is_meta = EqualsIgnoringCase(tag_name, "meta");
  if (!is_meta && !EqualsIgnoringCase(tag_name, "link")) return 0;
  const Attributes a = ReadAttributes(text.substr(kAttributes, kMaxTagBytes));
  const std::size_t used = kAttributes + a.end;
  if (is_meta) {
    if (meta.noindex || !a.has_name || !a.has_content) return used;
    const std::string_view name = TrimBlanks(a.name);
    if ((EqualsIgnoringCase(name, "robots") ||
         EqualsIgnoringCase(name, "googlebot")) &&
        HoldsWord(a.content, "noindex")) {
      meta.noindex = true;
    }
    return used;
  }
  if (meta.has_canonical || !a.has_rel || !a.has_href) return used;
  if (HoldsWord(a.rel, "canonical")) {
    meta.has_canonical = true;
    meta.canonical.assign(a.href);
  }
  return used;
}

}  // namespace quillon
