/*
 * Collects from a page's start tags what steers its crawl: a robots or googlebot noindex and a
 * refresh redirect from <meta>, the first canonical and every hreflang alternate from <link>, and
 * the first <base> href. ReadMetaTag takes one tag at a time with one PageMeta shared across the
 * page's tags. Its has_ flags let the first redirect, canonical and base win, while later tags can
 * still set noindex or add alternates. ReadAttributes reads the first 4096 attribute bytes, and
 * RefreshUrl parses a refresh's content value.
 */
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
  // Runs of blanks and commas separate words, so "index,,noindex" gives the words "index" and
  // "noindex", and empty runs are never compared.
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
  bool has_name = false, has_content = false, has_rel = false, has_href = false,
       has_http_equiv = false, has_hreflang = false;
  std::string_view name, content, rel, href, http_equiv, hreflang;
};

Attributes ReadAttributes(const StartTag& tag) {
  Attributes a;
  ForEachAttribute(tag.attributes().substr(0, kMaxTagBytes),
                   [&a](std::string_view name, std::string_view value) {
                     // Only the first occurrence of each wanted name is kept; a repeat later in
                     // the tag is ignored.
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
                     take("http-equiv", a.has_http_equiv, a.http_equiv);
                     take("hreflang", a.has_hreflang, a.hreflang);
                   });
  return a;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string_view> RefreshUrl(std::string_view content) {
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < content.size() && IsBlank(content[i])) ++i;
  };
  const auto at = [&](char lower) {
    return i < content.size() && tags::AsciiLower(content[i]) == lower;
  };
  skip_blanks();
  // The time: digits, or a "." that begins its fraction.
  const std::size_t time = i;
  while (i < content.size() && IsAsciiDigit(content[i])) ++i;
  // The time must begin with a digit or a ".", so "x;url=a" gives no URL; digits and dots then run
  // on freely.
  if (i == time && !at('.')) return std::nullopt;
  while (i < content.size() && (IsAsciiDigit(content[i]) || content[i] == '.'))
    ++i;
  // Content that is only a time, such as "5", is a reload.
  if (i == content.size()) return std::nullopt;  // a reload, no URL
  // The time must end at ";", "," or a blank: "5x" gives no URL.
  if (!at(';') && !at(',') && !IsBlank(content[i])) return std::nullopt;
  skip_blanks();
  if (at(';') || at(',')) ++i;
  skip_blanks();
  if (i == content.size()) return std::nullopt;
  // "url=" may stand before the URL; a "u" or "ur" that no "=" follows
  // begins the URL itself.
  const std::size_t url = i;
  // Quotes are stripped only after "url=" or when the value does not begin with "u". For example,
  // "5; url='a.html'" gives a.html, "0;'b'" gives b, and "0;URL" has no "=", so the value restarts
  // at url and gives "URL".
  bool quotes_may_follow = !at('u');
  if (at('u')) {
    ++i;
    if (at('r')) {
      ++i;
      if (at('l')) {
        ++i;
        skip_blanks();
        if (at('=')) {
          ++i;
          skip_blanks();
          quotes_may_follow = true;
        }
      }
    }
  }
  std::string_view value = content.substr(quotes_may_follow ? i : url);
  if (quotes_may_follow && !value.empty() &&
      (value.front() == '"' || value.front() == '\'')) {
    const char quote = value.front();
    value.remove_prefix(1);
    value = value.substr(0, value.find(quote));
  }
  // An empty value, as from "5;url=" or "5;url=''", counts as no URL.
  if (value.empty()) return std::nullopt;
  return value;
}

void ReadMetaTag(const StartTag& tag, PageMeta& meta) {
  if (!MayBeMetaTag(tag.name)) return;
  if (tag.Is("meta")) {
    // A meta tag can set only these two, so once both are set it can change nothing.
    if (meta.noindex && meta.has_redirect) return;
    const Attributes a = ReadAttributes(tag);
    if (!a.has_content) return;
    if (!meta.noindex && a.has_name) {
      const std::string_view name = TrimBlanks(a.name);
      if ((EqualsIgnoringCase(name, "robots") ||
           EqualsIgnoringCase(name, "googlebot")) &&
          HoldsWord(a.content, "noindex")) {
        meta.noindex = true;
      }
    }
    if (!meta.has_redirect && a.has_http_equiv &&
        EqualsIgnoringCase(TrimBlanks(a.http_equiv), "refresh")) {
      // A refresh without a URL leaves has_redirect unset, so a later refresh tag may still supply
      // one.
      if (const std::optional<std::string_view> url = RefreshUrl(a.content)) {
        meta.has_redirect = true;
        meta.redirect.assign(*url);
      }
    }
  } else if (tag.Is("link")) {
    const Attributes a = ReadAttributes(tag);
    if (!a.has_rel || !a.has_href) return;
    if (!meta.has_canonical && HoldsWord(a.rel, "canonical")) {
      meta.has_canonical = true;
      meta.canonical.assign(a.href);
    }
    // Alternates pile up for every matching link, repeats included, unlike the first-only
    // canonical.
    if (a.has_hreflang && HoldsWord(a.rel, "alternate")) {
      meta.alternates.push_back({std::string(a.hreflang), std::string(a.href)});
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
