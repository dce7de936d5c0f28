// What the crawl's walk tells as it goes, for reports that need more than
// the page and link lists: each page entered, and where each link that a
// report names stands.
#ifndef QUILLON_CRAWL_CRAWL_EVENTS_H_
#define QUILLON_CRAWL_CRAWL_EVENTS_H_

#include <cstdint>
#include <string_view>

#include "crawl/link_target.h"

namespace quillon {

// One occurrence of a link, as the walk meets it. The views are valid only
// during the call that passes it.
struct MetLink {
  // kMissing, kExternal, or kPage / kFile for a link whose file was found
  // only by ignoring letter case.
  TargetKind kind = TargetKind::kMissing;
  // The page that holds the link: its file's path relative to the site
  // folder, "/" separators, as on disk.
  std::string_view page;
  // The line of the anchor's "<" in that file (1-based; a line ends at each
  // LF of the file as stored).
  std::uint32_t line = 0;
  // The href as written in the anchor, character references decoded and
  // blanks at either end removed.
  std::string_view href;
  // kMissing and kExternal: the text the link report records, and a key
  // that is the same exactly when the link report holds one entry for both.
  std::string_view target;
  std::uint32_t target_key = 0;
  // The file found only by ignoring letter case: its path on disk, "/"
  // separators.
  bool case_mismatch = false;
  std::string_view file;
};

// Receives what the walk met. It is told once the walk is over and the
// crawl's tables are freed, page by page in the order the walk entered them,
// so that what it keeps does not add to the crawl's peak of memory.
class CrawlObserver {
 public:
  virtual ~CrawlObserver() = default;
  // A page the walk entered, in the order pages entered the page list, by
  // the path of the file read ("/" separators, as on disk).
  virtual void PageEntered(std::string_view path) = 0;
  // A link to a missing target, an external link, or a link that finds its
  // file only by ignoring letter case; told right after its page, in the
  // page's order. Links to pages and files spelled as on
  // disk, and links to the page itself, are not told.
  virtual void LinkMet(const MetLink& link) = 0;
  // Once the walk is over: each file that some link found (the file found
  // for its path, also when the page was visited already), once.
  virtual void FileNamed(std::string_view path) = 0;
  // Work of the observer's own, called before the calls above: it may run
  // on a second thread while the crawl walks its pages, so it touches
  // nothing of the crawl's, nor anything that the calls above do.
  virtual void WhileWalking() {}
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_CRAWL_EVENTS_H_
