// What the crawl's walk reports as it goes: each page it enters and each link
// it meets, in the walk's depth-first order. The page and link lists, the
// pages' records and the located report are each a consumer of these
// events; a new report is a new consumer, not a change to the walk.
#ifndef QUILLON_CRAWL_CRAWL_EVENTS_H_
#define QUILLON_CRAWL_CRAWL_EVENTS_H_

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/page_references.h"
#include "crawl/target_classifier.h"

namespace quillon {

// A page the walk enters. The views are valid only during the call that
// passes it.
struct EnteredPage {
  // 0, 1, 2, ... in the order entered: the start page is 0, and a page's
  // number is its index in the page list.
  std::uint32_t number = 0;
  // The page list entry: the resolved path, lower-cased, with backslashes.
  std::string_view entry;
  // The path of the file read for it, relative to the site folder, as on
  // disk, with "/" separators.
  std::string_view file;
  // The modification time of that file, in seconds since the epoch.
  std::int64_t mtime = 0;
  // What its <meta> and <link> tags say: a robots noindex, and the path
  // (backslash separators) that a canonical link names, read like the
  // page's links, when it names a local one.
  bool noindex = false;
  std::optional<std::string_view> canonical;
  // The href of its canonical link as written, when it has one.
  std::optional<std::string_view> canonical_href;
  // It holds a redirect: a refresh <meta> tag that names a URL.
  bool redirect = false;
  // The link through which the walk entered it named its folder (`docs/`,
  // `docs`): the page is that folder's index page. False for the start
  // page.
  bool through_folder = false;
  // Its language alternates whose hrefs name local paths, packed (see
  // ForEachAlternate); empty when it has none.
  std::string_view alternates;
};

// Appends to `out` the link text `text` (a path with backslashes) less its
// first `folders - climb` segments, with "/" for "\\": the href of a link
// met with href_is_folder_text on a page that many folders deep.
inline void AppendFolderText(std::string_view text, std::size_t folders,
                             std::size_t climb, std::string& out) {
  for (std::size_t kept = folders - climb; kept > 0; --kept) {
    const std::size_t slash = text.find('\\');
    text.remove_prefix(slash == std::string_view::npos ? text.size()
                                                       : slash + 1);
  }
  const std::size_t begin = out.size();
  out.append(text);
  for (std::size_t i = begin; i < out.size(); ++i) {
    if (out[i] == '\\') out[i] = '/';
  }
}

// The page number of the links of the site's redirect file.
inline constexpr std::uint32_t kRedirectRulesPage = ~std::uint32_t{0};

// A page's language alternates are packed one after another: for each, its
// language as written and the path (backslash separators) that its href
// names, each after its length in four bytes.
inline void AppendAlternate(std::string& out, std::string_view language,
                            std::string_view path) {
  for (const std::string_view text : {language, path}) {
    const auto size = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
  }
}
// Calls `f(language, path)` for each alternate packed in `alternates`.
template <typename F>
void ForEachAlternate(std::string_view alternates, F f) {
  std::size_t at = 0;
  const auto next = [&] {
    std::uint32_t size;
    std::memcpy(&size, alternates.data() + at, sizeof size);
    at += sizeof size;
    const std::string_view text = alternates.substr(at, size);
    at += size;
    return text;
  };
  while (at < alternates.size()) {
    const std::string_view language = next();
    const std::string_view path = next();
    f(language, path);
  }
}

// A link the walk meets on a page it entered: every anchor whose target is
// an external link, a missing target or a page of the site, and when the
// crawl locates links, one that finds another file only by ignoring letter
// case, a file the page loads that is missing, and a link that names a
// fragment. The views are valid only during the call.
struct MetLink {
  // The number of the page that holds it.
  std::uint32_t page = 0;
  TargetKind kind = TargetKind::kMissing;
  // Where it comes from: an anchor, the only link that the walk follows
  // and the lists record; or (when the crawl locates links) a file the
  // page loads, from `attribute`.
  ReferenceSource source = ReferenceSource::kAnchor;
  ResourceAttribute attribute = ResourceAttribute::kNone;
  // kExternal and kMissing: the link in CrawlNames::links, whose text is
  // what the link list records for it, and its key there (links equal
  // under the case fold share it).
  std::uint32_t link = 0;
  std::uint32_t key = 0;
  // kExternal and kMissing: the first link of its key met by the walk (the
  // link list holds one entry per key). kPage: the link through which the
  // walk enters the page; the page's own PageEntered follows.
  bool first = false;

  // Where it stands, for the links a located report names (missing
  // targets, external links and letter-case mismatches) when the crawl
  // locates links (CrawlOptions::locate); otherwise 0 and empty.
  //
  // The line of the anchor's "<" (1-based; a line ends at each LF of the
  // file as stored).
  std::uint32_t line = 0;
  // The href as written in the anchor, character references decoded and
  // blanks at either end removed: for links to missing targets, external
  // links and letter-case mismatches. When it is the link's own text, as
  // most are, `href_is_text` says so and `href` is empty: the text is
  // CrawlNames::links' Text(link).
  std::string_view href;
  bool href_is_text = false;
  // kMissing: the href is the link's own text less the folders of the page
  // that holds it, with "/" for "\\", after `folder_text_climb` "../"
  // (`href` holds it, made so by AppendFolderText).
  bool href_is_folder_text = false;
  std::uint8_t folder_text_climb = 0;
  // kPage and kFile: the file was found only by ignoring letter case, judged
  // from the page as named on disk; `file` is its path on disk, by its id
  // in CrawlNames::files too.
  bool case_mismatch = false;
  std::string_view file;
  std::uint32_t file_id = 0;
  // kPage, when the crawl checks fragments and the href names one: the
  // fragment (what follows the first "#" of `href`), and whether the page
  // has no element it names; then `named_page` is the path on disk of the
  // page ("/" separators).
  std::string_view fragment;
  bool fragment_missing = false;
  std::string_view named_page;
  // kMissing: a rule of the site's redirect file leads the link elsewhere
  // (its fragment then judged on the page the rule leads to).
  bool redirected = false;
};

// Receives what the walk meets. Every call comes from the walk's thread.
class CrawlConsumer {
 public:
  virtual ~CrawlConsumer() = default;
  // Every page is read and the walk begins: it will enter at most `pages`
  // pages, and the crawl's names hold every link it will meet. A consumer
  // that keeps something per page or per link reserves space for all of them
  // here, rather than grow by doubling at the crawl's peak of memory.
  virtual void WalkBegins(std::size_t /*pages*/) {}
  virtual void PageEntered(const EnteredPage& /*page*/) {}
  virtual void LinkMet(const MetLink& /*link*/) {}
  // The walk is over; the crawl's names (CrawlNames) are complete.
  virtual void WalkOver() {}
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_CRAWL_EVENTS_H_
