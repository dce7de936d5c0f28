// Which pages found get a url entry: a page that asks not to be indexed, a
// page whose canonical link names another page of the site, and a page that
// an --exclude pattern matches are crawled as usual but left out of the
// sitemap.
#ifndef QUILLON_RUN_PAGE_SELECTION_H_
#define QUILLON_RUN_PAGE_SELECTION_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/target_classifier.h"
#include "platform/site_folder.h"
#include "run/exclude_pattern.h"
#include "run/page_records.h"

namespace quillon {

struct SelectionRules {
  std::string base_address;
  // Keep noindex and canonical pages.
  bool all_pages = false;
  ExcludeList excludes;
};

// Sets the omission of each page in `records` by `rules`. Looks canonical
// targets up in `site`; cannot fail otherwise.
void SelectPages(SiteFolder& site, PageRecords& records,
                 const SelectionRules& rules);

// The site path (backslash separators, letter case as written) of the page
// that the canonical href `href` of the page `page_path` names, read as the
// crawl reads links; an absolute URL counts when it begins with
// `base_address` (scheme and host letter case ignored, http and https alike,
// the base's final "/" optional). nullopt when it names no page of the site.
std::optional<std::string> CanonicalPagePath(std::string_view href,
                                             std::string_view page_path,
                                             std::string_view base_address,
                                             TargetClassifier& classifier);

}  // namespace quillon

#endif  // QUILLON_RUN_PAGE_SELECTION_H_
