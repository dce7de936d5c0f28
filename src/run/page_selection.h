// Which pages found get a url entry, and how their locations are spelled: a
// page that asks not to be indexed, a page that redirects, a page whose
// canonical link names another page of the site that gets an entry, and a
// page that an --exclude pattern matches are crawled as usual but left out
// of the sitemap; a page whose canonical link names itself is located in
// the form that link uses; a page's language alternates are kept when they
// name pages that get an entry.
#ifndef QUILLON_RUN_PAGE_SELECTION_H_
#define QUILLON_RUN_PAGE_SELECTION_H_

#include "platform/site_folder.h"
#include "run/exclude_pattern.h"
#include "run/page_records.h"

namespace quillon {

struct SelectionRules {
  // Keep noindex, redirect and canonical pages.
  bool all_pages = false;
  ExcludeList excludes;
};

// Sets the omission of each page in `records` by `rules`, the folder form of
// each page whose canonical link names the page itself, and the alternates
// of each page that gets an entry. A canonical link counts only when the
// page it names, following the chain of their canonical links, ends at a
// page that gets an entry; a chain that returns to a page already on it, or
// ends at a page without one (not found by the crawl, noindex, a redirect,
// excluded), leaves every page on it its own entry. Looks the paths that
// canonical links and alternates name up in `site`; cannot fail otherwise.
void SelectPages(SiteFolder& site, PageRecords& records,
                 const SelectionRules& rules);

}  // namespace quillon

#endif  // QUILLON_RUN_PAGE_SELECTION_H_
