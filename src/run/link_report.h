// The located link report: where every link to a missing target, every
// external link and every letter-case mismatch stands, which pages no link
// reaches, and the `--check` lines that tell it.
//
// A large site has millions of such links, so each is kept in four
// integers, and every string once: hrefs, targets, files and pages are
// numbers of texts held once each in large blocks.
#ifndef QUILLON_RUN_LINK_REPORT_H_
#define QUILLON_RUN_LINK_REPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crawl/crawl_events.h"
#include "text/arena.h"
#include "text/string_table.h"

namespace quillon {

class LinkReport final : public CrawlObserver {
 public:
  // One occurrence of a link. Strings are ids for Text(), pages for Page().
  // Links are met page by page, each page's in their order there, so the
  // order of links on one line is the order in which they were met.
  struct Link {
    std::uint32_t page;
    std::uint32_t line;
    std::uint32_t href;   // as written, after character references
    // The missing target or external link it leads to (its index there),
    // or for a mismatch the file found (for Text()).
    std::uint32_t target;
  };
  struct Counts {
    std::uint64_t broken_links = 0;
    std::uint64_t missing_targets = 0;
    std::uint64_t pages_with_broken_links = 0;
    std::uint64_t case_mismatches = 0;
    std::uint64_t orphan_pages = 0;
    std::uint64_t external_links = 0;
  };

  LinkReport() = default;
  LinkReport(const LinkReport&) = delete;
  LinkReport& operator=(const LinkReport&) = delete;

  void PageEntered(std::string_view path) override;
  void LinkMet(const MetLink& link) override;
  void FileNamed(std::string_view path) override;

  // Where orphan pages are looked for: the page files that `lister` calls
  // its argument with (paths as on disk, "/" separators). They are listed
  // while the crawl walks the pages, or else when the report is finished.
  using PageFileVisitor = std::function<void(const std::string& path)>;
  using PageFileLister = std::function<void(const PageFileVisitor&)>;
  void FindOrphansAmong(PageFileLister lister) { lister_ = std::move(lister); }
  // Lists the page files, when FindOrphansAmong named where.
  void WhileWalking() override;

  // Finds the orphan pages among the page files listed: those no link
  // named, other than the start page (the first page entered) and those
  // `excluded` says get no entry on purpose. Sorts every part of the report
  // into its order.
  void FinishFromListing(
      const std::function<bool(std::string_view)>& excluded = {});
  // The same with the page files given.
  void Finish(const std::vector<std::string>& page_files,
              const std::function<bool(std::string_view)>& excluded = {});

  // The pages entered, in the order of the page list, by their paths on
  // disk ("/" separators).
  std::uint32_t page_count() const {
    return static_cast<std::uint32_t>(pages_.size());
  }
  std::string_view Page(std::uint32_t page) const;
  // The text `id` (an href, target or file), put together in `room` when
  // it is kept in two parts.
  std::string_view Text(std::uint32_t id, std::string& room) const;
  std::string Text(std::uint32_t id) const {
    std::string room;
    return std::string(Text(id, room));
  }

  // The missing targets and the external links: the text of each (for
  // Text(); a missing target as a path with "/" separators, an external
  // link as the first met of those that differ only in letter case),
  // ordered by the place of their first link; and their links, grouped by
  // target in that order, each group by place (page in byte order, line,
  // order in the line).
  const std::vector<std::uint32_t>& missing_targets() const { return missing_; }
  const std::vector<Link>& missing_links() const { return missing_links_; }
  const std::vector<std::uint32_t>& external_links() const { return external_; }
  const std::vector<Link>& external_link_places() const {
    return external_links_;
  }
  // The letter-case mismatches by place.
  const std::vector<Link>& mismatches() const { return mismatches_; }
  // The orphan pages, in byte order.
  const std::vector<std::string>& orphans() const { return orphans_; }
  Counts counts() const { return counts_; }

  // The `--check` lines: broken links, letter-case mismatches, orphan
  // pages, then the summary line; each line ends with an LF.
  std::string CheckText() const;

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
  // Appends the `--check` lines to `out` (a std::string or CheckTextSize).
  template <typename Out>
  void WriteCheckText(Out& out) const;

  void Add(std::vector<std::uint32_t>& targets, std::vector<Link>& links,
           std::vector<std::uint32_t>& by_key, const MetLink& link);
  // Sorts `links` by place, the targets by their first link, and the links
  // by target; `targets` may be null for links without targets. With
  // `by_place`, it receives for each link, in order of place, its index in
  // the new order.
  void Order(std::vector<std::uint32_t>* targets, std::vector<Link>& links,
             std::vector<std::uint32_t>* by_place) const;

  // The texts: each stored once in blocks of up to 2^kTextBlockBits bytes
  // (a longer text has a block of its own). A text's id is its block's
  // number above its place in the block. A page is kept whole, its length
  // first; an href, target or file as the number of its folder part (up to
  // the last "/", in folders_, plus one; 0 for none), then the rest with its
  // length first: links share a few folders and hosts.
  static constexpr int kTextBlockBits = 20;
  static constexpr std::uint32_t kTextPlaceMask = (1u << kTextBlockBits) - 1;
  const char* TextRecord(std::uint32_t id) const {
    return text_blocks_[id >> kTextBlockBits].get() + (id & kTextPlaceMask);
  }
  // Room for a new record of `size` bytes; its id in `*id`.
  char* NewRecord(std::size_t size, std::uint32_t* id);
  // A new page's id.
  std::uint32_t StoreText(std::string_view text);
  // Whether the href, target or file `id` is `text`.
  bool IsText(std::uint32_t id, std::string_view text) const;
  // The id of the href, target or file `text`, stored when new.
  std::uint32_t KeepText(std::string_view text);
  // The id of `text`, stored anew: for a text known to be new, or where
  // holding it twice does no harm.
  std::uint32_t StoreNewText(std::string_view text);
  // The number of the folder part of `text` that ends at `cut`.
  std::uint32_t FolderOf(std::string_view text, std::size_t cut);
  // A new record of a folder number and the rest of a text.
  std::uint32_t StoreParts(std::uint32_t folder, std::string_view rest);
  // Frees the index of the texts: texts kept afterwards are not looked up.
  void ForgetTextIndex() {
    std::vector<std::uint64_t>().swap(text_index_);
    text_indexed_ = 0;
  }
  std::vector<std::unique_ptr<char[]>> text_blocks_;
  std::size_t text_block_size_ = 0;  // of the last block
  std::size_t text_block_used_ = 0;
  StringTable folders_;
  // The ids of the texts plus one below the high half of their hashes, by
  // hash (0: empty), and how many.
  std::vector<std::uint64_t> text_index_;
  std::size_t text_indexed_ = 0;

  // The files some link found: for a page entered, a mark by the page;
  // any other file by its path. The pages are looked up by a hash index of
  // their numbers plus one, made at the first file named.
  void IndexPages();
  std::int64_t FindPage(std::string_view path) const;
  bool WasNamed(std::string_view path) const;
  std::vector<std::uint32_t> page_index_;
  std::vector<bool> page_named_;
  StringTable named_;

  std::vector<std::uint32_t> pages_;      // the text of each page
  std::vector<std::uint32_t> page_rank_;  // place of each page in byte order
  std::vector<std::uint32_t> missing_;
  std::vector<std::uint32_t> external_;
  std::vector<Link> missing_links_;
  std::vector<Link> external_links_;
  std::vector<Link> mismatches_;
  // For each broken link by place, its index in missing_links_.
  std::vector<std::uint32_t> broken_by_place_;
  // By the link report's key of a target: its index plus one (0: none yet).
  std::vector<std::uint32_t> missing_by_key_;
  std::vector<std::uint32_t> external_by_key_;
  // The page files listed, one counted string after another.
  PageFileLister lister_;
  bool listed_ = false;
  std::string page_files_;
  std::vector<std::string> orphans_;
  Counts counts_;
  std::string slashed_;  // scratch
};

}  // namespace quillon

#endif  // QUILLON_RUN_LINK_REPORT_H_
