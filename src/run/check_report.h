// The located report of --check and --report: where every link to a missing
// target, every link whose fragment names nothing, every missing file a page
// loads, every external link and every letter-case mismatch stands, which
// pages no link reaches, the counts, and the --check lines that list them.
// It is a consumer of the crawl's walk.
//
// A large site has millions of such links, so each is kept in four
// integers: the links' targets by their ids in the crawl's names, the pages
// and hrefs by ids in string tables of the report's own.
#ifndef QUILLON_RUN_CHECK_REPORT_H_
#define QUILLON_RUN_CHECK_REPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/crawl_events.h"
#include "crawl/link_table.h"
#include "text/failure.h"
#include "text/string_table.h"

namespace quillon {

class CheckReport final : public CrawlConsumer {
 public:
  // Marks a Link::href that is a link of the crawl (ids stay below it), and
  // one that is the link's text less the folder of its page.
  static constexpr std::uint32_t kCrawlLinkHref = 1u << 31;
  static constexpr std::uint32_t kFolderTextHref = 1u << 30;
  // Such a Link::href holds the count of "../" that begin the href, and
  // the link.
  static constexpr int kClimbShift = 27;
  static constexpr std::uint32_t kClimbMask = 7;
  static constexpr std::uint32_t kFolderTextLinkMask = (1u << kClimbShift) - 1;
  // One occurrence of a link. Links are met page by page, each page's in
  // their order there, so the order of links on one line is the order in
  // which they were met.
  struct Link {
    std::uint32_t page;
    std::uint32_t line;
    // The href as written, after character references: its id in the
    // report's hrefs, or with kCrawlLinkHref the link of the crawl whose
    // own text it is.
    std::uint32_t href;
    // The missing target or external link it leads to (its index among
    // them); for a mismatch the file found (its id in CrawlNames::files);
    // for a broken fragment the page named (see NamedPage); for a broken
    // resource the path it names (its link in CrawlNames::links) and the
    // tag and attribute (see Resource).
    std::uint32_t target;
    // The order in which the walk met it.
    std::uint32_t seq;
  };
  struct Counts {
    std::uint64_t broken_links = 0;
    std::uint64_t missing_targets = 0;
    std::uint64_t pages_with_broken_links = 0;
    std::uint64_t broken_fragments = 0;
    std::uint64_t broken_resources = 0;
    std::uint64_t case_mismatches = 0;
    std::uint64_t orphan_pages = 0;
    std::uint64_t external_links = 0;
  };
  // How the --check lines are written: as plain lines, or as GitHub
  // Actions workflow commands, whose files are the pages' paths joined to
  // `site_dir` (the site folder as given; empty for the current folder).
  struct Format {
    bool github = false;
    std::string site_dir;
  };
  // Says whether a broken link, fragment or resource is ignored, by its
  // target's path ("/" separators; for a fragment the page's path).
  using Ignored = std::function<bool(std::string_view path)>;

  // `names` are the crawl's; they must outlive this object.
  explicit CheckReport(const CrawlNames& names, Ignored ignored = {})
      : names_(names), ignored_(std::move(ignored)) {}
  CheckReport(const CheckReport&) = delete;
  CheckReport& operator=(const CheckReport&) = delete;

  void PageEntered(const EnteredPage& page) override;
  void LinkMet(const MetLink& link) override;
  // True for the links that LinkMet keeps: missing targets, external links,
  // letter-case mismatches and fragments that name nothing. The links of the
  // site's redirect file come as those of a page named "_redirects".
  static bool Keeps(const MetLink& link) {
    return link.kind == TargetKind::kMissing ||
           link.kind == TargetKind::kExternal || link.case_mismatch ||
           link.fragment_missing;
  }

  // Finds the orphan pages among `page_files` (the site's page files, paths
  // as on disk, "/" separators): those no link found, other than the start
  // page (the first page entered), those `excluded` says get no entry on
  // purpose, and redirect pages, which `redirects` tells (they are there to
  // send old addresses on). Puts every part of the report into its order.
  void Finish(const std::vector<StoredString>& page_files,
              const std::function<bool(std::string_view)>& excluded = {},
              const std::function<bool(std::string_view)>& redirects = {});

  // The pages entered, in the order of the page list, by their paths on
  // disk ("/" separators).
  std::uint32_t page_count() const {
    return static_cast<std::uint32_t>(pages_.size());
  }
  std::string_view Page(std::uint32_t page) const {
    return pages_[page].view();
  }
  // The missing targets and the external links, as ids in the crawl's
  // links, ordered by the place of their first link; and their links,
  // grouped by target in that order, each group by place (page in byte
  // order, line, order in the line). An external link is named by the
  // first met by the walk of those that differ only in letter case, as the
  // link list names it.
  const std::vector<std::uint32_t>& missing_targets() const { return missing_; }
  const std::vector<Link>& missing_links() const { return missing_links_; }
  const std::vector<std::uint32_t>& external_links() const { return external_; }
  const std::vector<Link>& external_link_places() const {
    return external_links_;
  }
  // The letter-case mismatches, the broken fragments and the broken
  // resources, each by place.
  const std::vector<Link>& mismatches() const { return mismatches_; }
  const std::vector<Link>& broken_fragments() const { return fragment_links_; }
  const std::vector<Link>& broken_resources() const { return resource_links_; }
  // The orphan pages, in byte order.
  const std::vector<std::string>& orphans() const { return orphans_; }
  Counts counts() const { return counts_; }

  // The text of a missing target, as a path with "/" separators (made in
  // `scratch`), and of an external link, as written.
  std::string_view MissingTargetText(std::uint32_t link,
                                     std::string& scratch) const;
  std::string_view ExternalLinkText(std::uint32_t link) const {
    return names_.links.Text(link);
  }
  // The href of a link, as written after character references; made in
  // `scratch` when it is not kept as it is.
  std::string_view Href(const Link& link, std::string& scratch) const;
  // The file found of a letter-case mismatch.
  std::string_view MismatchFile(const Link& link) const {
    return names_.files.Get(link.target);
  }
  // The page a broken fragment's link names (its path on disk, "/"
  // separators), and the fragment.
  std::string_view NamedPage(const Link& link) const {
    return named_pages_.Get(link.target);
  }
  std::string_view Fragment(const Link& link, std::string& scratch) const;
  // The tag and attribute of a broken resource, and the path it names
  // (lower case, "/" separators, made in `scratch`).
  ResourceAttribute Resource(const Link& link) const {
    return static_cast<ResourceAttribute>(link.target >> kResourceShift);
  }
  std::string_view ResourcePath(const Link& link, std::string& scratch) const {
    return MissingTargetText(link.target & kLinkMask, scratch);
  }

  // The --check lines: broken links, fragments and resources, letter-case
  // mismatches, orphan pages, then the summary line; each line ends with
  // an LF.
  std::string CheckText(const Format& format) const;
  std::string CheckText() const { return CheckText(Format()); }

 private:
  // The length of text appended to it, without the text.
  struct CheckTextSize {
    std::size_t size = 0;
    CheckTextSize& operator+=(std::string_view text) {
      size += text.size();
      return *this;
    }
    CheckTextSize& operator+=(char) {
      ++size;
      return *this;
    }
  };
  // Appends the --check lines to `out` (a std::string or CheckTextSize).
  template <typename Out>
  void WriteCheckText(Out& out, const Format& format) const;

  static constexpr int kResourceShift = 28;
  static constexpr std::uint32_t kLinkMask = (1u << kResourceShift) - 1;
  // Keeps an href; returns its id.
  std::uint32_t KeepHref(std::string_view href) {
    if (hrefs_.size() >= kFolderTextHref) {
      throw Failure(FailureKind::kOutOfMemory, "Out of memory");
    }
    hrefs_.push_back(href_texts_.StoreString(href));
    return static_cast<std::uint32_t>(hrefs_.size() - 1);
  }
  // The Link::href of a link met.
  std::uint32_t HrefOf(const MetLink& link);
  // True when a broken link, fragment or resource to `path` is ignored;
  // `path` has backslashes when `backslashed`.
  bool Ignores(std::string_view path, bool backslashed);

  // Adds a link to `links`, and its target to `targets` when it is the
  // first of its key; `kind_bit` is kExternalKey for external links.
  void Add(std::vector<std::uint32_t>& targets, std::vector<Link>& links,
           std::uint32_t kind_bit, const MetLink& link);
  // Sorts `links` by place, the targets by their first link, and the links
  // by target; `targets` may be null for links without targets. With
  // `by_place`, it receives for each link, in order of place, its index in
  // the new order.
  void Order(std::vector<std::uint32_t>* targets, std::vector<Link>& links,
             std::vector<std::uint32_t>* by_place) const;

  const CrawlNames& names_;
  Ignored ignored_;
  Arena page_paths_;
  // The hrefs kept, each once per link: most are met once, so they are not
  // looked up to be shared.
  Arena href_texts_;
  std::vector<StoredString> hrefs_;
  StringTable named_pages_;
  std::string scratch_;
  std::vector<StoredString> pages_;       // the path of each page
  std::vector<std::uint32_t> page_rank_;  // place of each page in byte order
  std::vector<std::uint32_t> missing_;
  std::vector<std::uint32_t> external_;
  std::vector<Link> missing_links_;
  std::vector<Link> external_links_;
  std::vector<Link> mismatches_;
  std::vector<Link> fragment_links_;
  std::vector<Link> resource_links_;
  // The page number given to the site's redirect file, once it holds a link.
  static constexpr std::uint32_t kNoPage = ~std::uint32_t{0};
  std::uint32_t rules_page_ = kNoPage;
  std::uint32_t seq_ = 0;
  // For each broken link by place, its index in missing_links_.
  std::vector<std::uint32_t> broken_by_place_;
  // By the key of a link: the index of its target plus one (0: none yet),
  // with kExternalKey for an external link's.
  static constexpr std::uint32_t kExternalKey = 1u << 31;
  std::vector<std::uint32_t> by_key_;
  std::vector<std::string> orphans_;
  Counts counts_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_CHECK_REPORT_H_
