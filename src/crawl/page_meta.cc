#include "crawl/page_meta.h"

namespace quillon {
namespace {

// A <meta>, <link> or <base> tag longer than this is no tag a page means:
// its attributes are read no further.
constexpr std::size_t kMaxTagBytes = 4096;

using tags::EqualsIgnoringCase;
using tags::IsBlank;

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

// The attributes that the tags read here look at.
struct Attributes {
  bool has_name = false, has_content = false, has_rel = false, has_href = false;
  std::string_view name, content, rel, href;
};

Attributes ReadAttributes(const StartTag& tag) {
  Attributes a;
  ForEachAttribute(tag.attributes().substr(0, kMaxTagBytes),
                   [&a](std::string_view name, std::string_view value) {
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
                   });
  return a;
}

}  // namespace

void ReadMetaTag(const StartTag& tag, PageMeta& meta) {
  if (!MayBeMetaTag(tag.name)) return;
  if (tag.Is("meta")) {
    if (meta.noindex) return;
    const Attributes a = ReadAttributes(tag);
    if (!a.has_name || !a.has_content) return;
    const std::string_view name = TrimBlanks(a.name);
    if ((EqualsIgnoringCase(name, "robots") ||
         EqualsIgnoringCase(name, "googlebot")) &&
        HoldsWord(a.content, "noindex")) {
      meta.noindex = true;
    }
  } else if (tag.Is("link")) {
    if (meta.has_canonical) return;
    const Attributes a = ReadAttributes(tag);
    if (a.has_rel && a.has_href && HoldsWord(a.rel, "canonical")) {
      meta.has_canonical = true;
      meta.canonical.assign(a.href);
    }
  } else if (tag.Is("base")) {
    if (meta.has_base) return;
    const Attributes a = ReadAttributes(tag);
    if (a.has_href) {
      meta.has_base = true;
      meta.base.assign(a.href);
    }
  }
}

}  // namespace quillon
