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

#include "crawl/link_target.h"
#include "crawl/page_scanner.h"
#include "platform/site_folder.h"
#include "run/exclude_pattern.h"
#include "text/string_list.h"

namespace quillon {

// Why a page found has no url entry.
enum class Omission : unsigned char {
  kNone,       // it has one
  kExcluded,   // an --exclude pattern matches its path
  kNoindex,    // its robots <meta> tag says noindex
  kCanonical,  // its canonical <link> names another page of the site
};

// The reason's name in the JSON report: "excluded", "noindex", "canonical";
// empty for kNone.
std::string_view OmissionName(Omission omission);

struct SelectionRules {
  std::string base_address;
  // Keep noindex and canonical pages.
  bool all_pages = false;
  ExcludeList excludes;
};

// The path on disk ("/" separators) of the file read for page `index` whose
// entry is `entry`. `file` walks `facts.files` along with increasing indexes.
std::string_view PageFilePath(
    std::string_view entry, std::size_t index,
    std::vector<std::pair<std::size_t, std::string>>::const_iterator& file,
    const PageFacts& facts, std::string& scratch);

// One item per entry of `page_list`, the pages of a crawl whose facts are
// `facts`. Looks canonical targets up in `site`; cannot fail otherwise.
std::vector<Omission> SelectPages(SiteFolder& site, const StringList& page_list,
                                  const PageFacts& facts,
                                  const SelectionRules& rules);

// The site path (backslash separators, letter case as written) of the page
// that the canonical href `href` of the page `page_path` names, read as the
// crawl reads links; an absolute URL counts when it begins with
// `base_address` (scheme and host letter case ignored, http and https alike,
// the base's final "/" optional). nullopt when it names no page of the site.
std::optional<std::string> CanonicalPagePath(std::string_view href,
                                             std::string_view page_path,
                                             std::string_view base_address,
                                             TargetSorter& sorter);

}  // namespace quillon

#endif  // QUILLON_RUN_PAGE_SELECTION_H_
