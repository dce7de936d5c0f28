// Which pages found get a url entry: a page that asks not to be indexed, a
// page whose canonical link names another page of the site, and a page that
// an --exclude pattern matches are crawled as usual but left out of the
// sitemap.
#ifndef QUILLON_RUN_PAGE_SELECTION_H_
#define QUILLON_RUN_PAGE_SELECTION_H_

#include "platform/site_folder.h"
#include "run/exclude_pattern.h"
#include "run/page_records.h"

namespace quillon {

struct SelectionRules {
  // Keep noindex and canonical pages.
  bool all_pages = false;
  ExcludeList excludes;
};

// Sets the omission of each page in `records` by `rules`. Looks the paths
// that canonical links name up in `site`; cannot fail otherwise.
void SelectPages(SiteFolder& site, PageRecords& records,
                 const SelectionRules& rules);

}  // namespace quillon

#endif  // QUILLON_RUN_PAGE_SELECTION_H_
