// The crawler: reads a page, walks its anchor tags in order, and sorts each
// target into external link, missing target, new page or other file; every
// new page is recorded and scanned at once, before the current page's next
// anchor (depth first).
#ifndef QUILLON_CRAWL_PAGE_SCANNER_H_
#define QUILLON_CRAWL_PAGE_SCANNER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "crawl/crawl_events.h"
#include "crawl/link_target.h"
#include "crawl/page_meta.h"
#include "platform/site_folder.h"
#include "platform/threads.h"
#include "text/string_list.h"

namespace quillon {

// Calls `sink(target)` for each anchor of one page's text, in order, with
// `text` as the scanner sees it (line breaks already blanks). A page that
// holds the refresh text `<meta HTTP-EQUIV="Refresh"` (letter case ignored)
// gives none. When `meta` is given, the same pass notes in it what the
// page's <meta> and <link> tags say (on a refresh page too).
template <typename Sink>
void ForEachAnchorHref(std::string_view text, Sink sink,
                       PageMeta* meta = nullptr);
// The same, calling `sink(target, at)` with `at` the anchor's "<" in `text`.
template <typename Sink>
void ForEachAnchorHrefAt(std::string_view text, Sink sink,
                         PageMeta* meta = nullptr);

// What the crawl learnt of the pages it read, beyond their time stamps, by
// index in the page list. A page whose file is spelled on disk as its list
// entry costs nothing here.
struct PageFacts {
  // The path on disk ("/" separators) of the file read for a page, where it
  // differs from the page's entry (the lower-cased path) with "/" for
  // backslashes; in increasing order of index.
  std::vector<std::pair<std::size_t, std::string>> files;
  // The pages whose robots <meta> tag says noindex, in increasing order.
  std::vector<std::size_t> noindex;
  // The href of a page's canonical <link> as written, in increasing order
  // of index.
  std::vector<std::pair<std::size_t, std::string>> canonical;
};

// Crawls from `start_page`. Each new page is appended lower-cased to
// `page_list` before it is scanned; external links and lower-cased missing
// targets are added to `link_list`. A page already in `page_list` (letter case
// ignored) is not scanned again. The crawl nests as deep as the site's links
// go without using the call stack. Throws Failure kInOutError when a page
// cannot be read.
//
// When `page_times` is given it ends with one item per `page_list` entry:
// the modification time of the file that was read for that page (for an
// entry the list held before, the start page's when it is that page, else
// nothing). The lower-cased entry may name another file on a file system
// that tells letter case apart, or none. When `facts` is given it receives
// the same pages' facts.
//
// When `observer` is given it is told of each page entered and of where
// the links stand that a link report names (see CrawlObserver); the lists
// come out the same.
//
// `threads` says whether pages are read ahead on a second thread; the
// result is the same either way.
void ScanPage(SiteFolder& site, const std::string& start_page,
              StringList& page_list, StringList& link_list,
              std::vector<std::optional<std::int64_t>>* page_times = nullptr,
              PageFacts* facts = nullptr, CrawlObserver* observer = nullptr,
              ThreadUse threads = ThreadUse::kAuto);

}  // namespace quillon

#include "crawl/page_scanner_inl.h"

#endif  // QUILLON_CRAWL_PAGE_SCANNER_H_
