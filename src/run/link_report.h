// The located link report: where every link to a missing target, every
// external link and every letter-case mismatch stands, which pages no link
// reaches, and the `--check` lines that tell it.
#ifndef QUILLON_RUN_LINK_REPORT_H_
#define QUILLON_RUN_LINK_REPORT_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "crawl/crawl_events.h"

namespace quillon {

// `text` with each CR written as %0D and each LF as %0A, so that it stays on
// its line.
std::string EscapeLineBreaks(std::string_view text);

class LinkReport final : public CrawlObserver {
 public:
  // One occurrence of a link.
  struct Occurrence {
    std::string page;  // as on disk, "/" separators
    std::uint32_t line = 0;
    std::uint64_t order = 0;  // in the walk; within a line, the order there
    std::string href;         // as written, after character references
  };
  // A missing target or an external link, with every link to it.
  struct Target {
    // As the link report sitemap.txt records it (the first met of those
    // that differ only in letter case), a missing target with "/"
    // separators.
    std::string text;
    std::vector<Occurrence> links;
  };
  struct Mismatch {
    Occurrence at;
    std::string file;  // the file found, as on disk
  };
  struct Counts {
    std::uint64_t broken_links = 0;
    std::uint64_t missing_targets = 0;
    std::uint64_t pages_with_broken_links = 0;
    std::uint64_t case_mismatches = 0;
    std::uint64_t orphan_pages = 0;
    std::uint64_t external_links = 0;
  };

  void PageEntered(std::string_view path) override;
  void LinkMet(const MetLink& link) override;
  void FileNamed(std::string_view path) override;

  // Finds the orphan pages among `page_files` (paths as on disk, "/"
  // separators): those no link named, other than the start page (the first
  // page entered) and those `excluded` says get no entry on purpose. Sorts
  // every part of the report into its order.
  void Finish(const std::vector<std::string>& page_files,
              const std::function<bool(std::string_view)>& excluded = {});

  // The pages entered, in the order of the page list.
  const std::vector<std::string>& pages() const { return pages_; }
  // Each ordered by the first link's place (page in byte order, line,
  // order in the line); the links in the same order.
  const std::vector<Target>& missing() const { return missing_; }
  const std::vector<Target>& external() const { return external_; }
  // Ordered by place.
  const std::vector<Mismatch>& mismatches() const { return mismatches_; }
  // In byte order.
  const std::vector<std::string>& orphans() const { return orphans_; }
  Counts counts() const;

  // The `--check` lines: broken links, letter-case mismatches, orphan
  // pages, then the summary line; each line ends with an LF.
  std::string CheckText() const;

 private:
  void AddTo(std::vector<Target>& targets,
             std::unordered_map<std::uint32_t, std::size_t>& by_key,
             const MetLink& link);

  std::vector<std::string> pages_;
  std::vector<Target> missing_;
  std::vector<Target> external_;
  std::unordered_map<std::uint32_t, std::size_t> missing_by_key_;
  std::unordered_map<std::uint32_t, std::size_t> external_by_key_;
  std::vector<Mismatch> mismatches_;
  std::unordered_set<std::string> named_;
  std::vector<std::string> orphans_;
  std::uint64_t order_ = 0;
};

}  // namespace quillon

#endif  // QUILLON_RUN_LINK_REPORT_H_
