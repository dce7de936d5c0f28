// Template definitions for page_scanner.h.
#ifndef QUILLON_CRAWL_PAGE_SCANNER_INL_H_
#define QUILLON_CRAWL_PAGE_SCANNER_INL_H_

#include <vector>

#include "crawl/href_extractor.h"
#include "crawl/tag_scanner.h"
#include "text/case_table.h"

namespace quillon {
namespace internal {

constexpr std::string_view kRefreshText = "<meta HTTP-EQUIV=\"Refresh\"";

// True when `tag` begins with the refresh text (letter case ignored).
inline bool IsRefreshTag(std::string_view tag) {
  if (tag.size() < kRefreshText.size()) return false;
  for (std::size_t i = 1; i < kRefreshText.size(); ++i) {
    if (UpperCaseByte(static_cast<unsigned char>(tag[i])) !=
        UpperCaseByte(static_cast<unsigned char>(kRefreshText[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace internal

template <typename Sink>
void ForEachAnchorHrefAt(std::string_view text, Sink sink, PageMeta* meta) {
  // The hrefs are handed out only once the whole page is known to be no
  // refresh page.
  struct Anchor {
    std::string_view href;
    const char* at;
  };
  std::vector<Anchor> hrefs;
  hrefs.reserve(32);
  bool refresh = false;
  ForEachStartTag(text, [&](const StartTag& tag) {
    if (tag.name.size() == 1) {
      if ((tag.name[0] == 'a' || tag.name[0] == 'A') && !refresh) {
        hrefs.push_back({ExtractHref(tag.text), tag.text.data()});
      }
      return;
    }
    if (!MayBeMetaTag(tag.name)) return;
    if (internal::IsRefreshTag(tag.text)) refresh = true;
    if (meta != nullptr) ReadMetaTag(tag, *meta);
  });
  if (refresh) return;
  for (const Anchor& anchor : hrefs) sink(anchor.href, anchor.at);
}

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_SCANNER_INL_H_
