// What a page says about itself in its <meta>, <link> and <base> tags: a
// robots <meta> tag that asks not to index it, a refresh <meta> tag that
// sends the reader on to another address, a <link rel="canonical"> that
// names the page to list instead, <link rel="alternate" hreflang> tags that
// name its translations, and a <base href> that sets what its links are
// relative to.
#ifndef QUILLON_CRAWL_PAGE_META_H_
#define QUILLON_CRAWL_PAGE_META_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/tag_scanner.h"

namespace quillon {

// What the <meta>, <link> and <base> tags of one page say.
struct PageMeta {
  // A <meta name="robots"> or name="googlebot" whose content holds the word
  // "noindex".
  bool noindex = false;
  // The href of the first <link> whose rel holds the word "canonical", as
  // written (character references not yet decoded).
  bool has_canonical = false;
  std::string canonical;
  // The href of the first <base> that has one, as written.
  bool has_base = false;
  std::string base;
  // The first <meta http-equiv="refresh"> whose content holds a URL as HTML
  // reads one ("0; url=TARGET"): that URL as written in the content, quotes
  // removed, character references not yet decoded.
  bool has_redirect = false;
  std::string redirect;
  // Each <link> whose rel holds the word "alternate" and that has an
  // hreflang and an href, in the page's order: both values as written.
  struct Alternate {
    std::string language;
    std::string href;
  };
  std::vector<Alternate> alternates;

  void Clear() {
    noindex = false;
    has_canonical = false;
    canonical.clear();
    has_base = false;
    base.clear();
    has_redirect = false;
    redirect.clear();
    alternates.clear();
  }
};

// The URL that the content of a refresh <meta> tag sends the reader to, as
// HTML reads it: a time (digits and dots), then ";", "," or a blank, then
// the URL, optionally after "url=" (letter case and blanks around "="
// ignored) and inside quotes, which are removed. nullopt when the content
// is no valid refresh or names no URL (a page that only reloads itself).
std::optional<std::string_view> RefreshUrl(std::string_view content);

// Notes in `meta` what `tag` says when it is a <meta>, <link> or <base>
// tag. Names of tags and attributes and the values compared are read without
// regard to letter case; values may be quoted with either quote or bare,
// attributes may stand in any order; the first of two attributes of one
// name counts. The attributes are read for at most 4,096 bytes after the
// tag's name. Cannot fail.
void ReadMetaTag(const StartTag& tag, PageMeta& meta);

// True when a tag of this name may be one that ReadMetaTag reads: a quick
// test on its first letter and length.
inline bool MayBeMetaTag(std::string_view name) {
  if (name.size() != 4) return false;
  const char c = name[0];
  return c == 'm' || c == 'M' || c == 'l' || c == 'L' || c == 'b' || c == 'B';
}

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_META_H_
