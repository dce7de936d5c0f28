// What a page says about its own place in a sitemap: a robots <meta> tag
// that asks not to index it, or a <link rel="canonical"> that names the page
// to list instead.
#ifndef QUILLON_CRAWL_PAGE_META_H_
#define QUILLON_CRAWL_PAGE_META_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// What the <meta> and <link> tags of one page say.
struct PageMeta {
  // A <meta name="robots"> or name="googlebot" whose content holds the word
  // "noindex".
  bool noindex = false;
  // The href of the first <link> whose rel holds the word "canonical", as
  // written (character references not yet decoded).
  bool has_canonical = false;
  std::string canonical;

  void Clear() {
    noindex = false;
    has_canonical = false;
    canonical.clear();
  }
};

// Reads the tag whose "<" starts `text` (which runs on to the end of the
// page) when it is a <meta> or <link> tag, and notes in `meta` what it says.
// Names of tags and attributes and the values compared are read without
// regard to letter case; values may be quoted with either quote or bare,
// attributes may stand in any order. The attributes are read for at most
// 4,096 bytes after the tag's name. Returns how many bytes of `text` the tag
// took (up to and including the ">" that ends it, or as far as it was
// read), or 0 when `text` starts no such tag. Cannot fail.
std::size_t ReadMetaTag(std::string_view text, PageMeta& meta);

// True when the byte after a "<" may start a tag that ReadMetaTag reads.
inline bool MayStartMetaTag(char c) {
  return c == 'm' || c == 'M' || c == 'l' || c == 'L';
}

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_META_H_
