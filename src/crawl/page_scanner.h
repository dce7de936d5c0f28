// The crawler: reads a page, walks its anchor tags in order, and classifies
// each target as external link, missing target, new page or other file; every
// new page is recorded and scanned at once, before the current page's next
// anchor (depth first).
#ifndef QUILLON_CRAWL_PAGE_SCANNER_H_
#define QUILLON_CRAWL_PAGE_SCANNER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/crawl_events.h"
#include "crawl/link_table.h"
#include "crawl/page_meta.h"
#include "platform/site_folder.h"
#include "platform/threads.h"

namespace quillon {

// Calls `sink(href, at)` for each anchor of one page's text, in order,
// with `text` as the scanner sees it (line breaks already blanks), `href`
// the value ExtractHref takes from the anchor's tag and `at` the anchor's
// "<" in the text. Only the tags a browser sees count (tag_scanner.h): an
// anchor in a comment or a script is none. A page with a <meta> tag that
// begins with the refresh text `<meta HTTP-EQUIV="Refresh"` (letter case
// ignored) gives none. When `meta` is given, the same pass notes in it what
// the page's <meta>, <link> and <base> tags say (on a refresh page too).
template <typename Sink>
void ForEachAnchorHrefAt(std::string_view text, Sink sink,
                         PageMeta* meta = nullptr);

// A rule of the site's redirect file: a link to `from` (a path from the
// site root, or an address of the site) leads to `to`.
struct RedirectRule {
  std::uint32_t line = 0;
  std::string from;
  std::string to;
};

// How a crawl reads the site's links and goes about its work. What it finds
// depends on `base_address`; what it keeps also on `locate`; the rest only
// makes it faster.
struct CrawlOptions {
  // The site's base address, which says which absolute and root-relative
  // hrefs are the site's own (SiteAddress); empty for none.
  std::string base_address;
  // Keep where each link stands (MetLink's line, href and mismatch), and the
  // files the links find (CrawlNames::files); report the files pages load
  // that are missing.
  bool locate = false;
  // With `locate`: check that the fragments links name are elements of
  // their pages.
  bool fragments = true;
  // With `locate`: the rules of the site's redirect file. A link to a rule's
  // `from` is no broken link, and its fragment is checked on the page `to`
  // names; each `to` inside the site is checked as a link of the file
  // (MetLink::page kRedirectRulesPage).
  std::vector<RedirectRule> redirect_rules;
  // Whether a second thread reads pages ahead, and from which page on.
  ThreadUse threads = ThreadUse::kAuto;
  std::size_t pages_before_second_thread = 32;
  // Called once every page is read, before the walk.
  std::function<void()> after_reading;
};

// Crawls from `start_page` and reports to `consumers`, in order, each page the
// walk enters and each link it meets (see CrawlConsumer): depth first, every
// new page entered at once, before the current page's next anchor; a page
// already entered (letter case ignored) is not entered again. The walk nests
// as deep as the site's links go without using the call stack. The links it
// records and the files they find go to `names`. Throws Failure kInOutError
// when a page cannot be read.
void ScanPage(SiteFolder& site, std::string_view start_page,
              const CrawlOptions& options, CrawlNames& names,
              const std::vector<CrawlConsumer*>& consumers);

}  // namespace quillon

#include "crawl/page_scanner_inl.h"

#endif  // QUILLON_CRAWL_PAGE_SCANNER_H_
