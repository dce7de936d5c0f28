#include "run/page_selection.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crawl/target_classifier.h"

namespace quillon {
namespace {

// Finds the pages of the list that local paths name, as the crawl's links
// name them: letter case ignored, a folder leading to its index page.
class PageFinder {
 public:
  PageFinder(SiteFolder& site, const PageRecords& records)
      : records_(records), classifier_(site, names_) {}

  struct Found {
    enum class Kind { kNoPage, kNotFound, kPage };
    Kind kind = Kind::kNoPage;
    std::uint32_t page = 0;  // kPage: its index in the page list
    bool folder = false;     // kPage: the path named its folder
  };
  // kNoPage when `path` names no page file of the site; kNotFound when it
  // names one that the crawl did not find.
  Found Find(std::string_view path) {
    const ClassifiedTarget target =
        classifier_.Classify(HrefKind::kLocal, path);
    if (target.kind != TargetKind::kPage) return {};
    if (index_.empty()) {
      index_.reserve(records_.size());
      for (std::size_t i = 0; i < records_.size(); ++i) {
        index_.emplace(records_.Entry(i), static_cast<std::uint32_t>(i));
      }
    }
    const auto page =
        index_.find(classifier_.PageEntry(classifier_.PageKey(target.id)));
    if (page == index_.end()) return {Found::Kind::kNotFound};
    return {Found::Kind::kPage, page->second, target.folder};
  }

 private:
  const PageRecords& records_;
  CrawlNames names_;
  TargetClassifier classifier_;
  std::unordered_map<std::string_view, std::uint32_t> index_;  // by entry
};

constexpr std::uint32_t kNoCanonical = ~std::uint32_t{0};
constexpr std::uint32_t kDeadEnd = kNoCanonical - 1;

// Follows the chains of canonical links (`next`: the page each page's link
// names, kNoCanonical or kDeadEnd) and leaves out every page on a chain that
// ends at a page with an entry.
void LeaveOutCanonicalChains(PageRecords& records,
                             const std::vector<std::uint32_t>& next) {
  enum : unsigned char { kUnknown, kOnChain, kKeeps, kLeftOut };
  std::vector<unsigned char> state(next.size(), kUnknown);
  std::vector<std::uint32_t> chain;
  for (std::size_t first = 0; first < next.size(); ++first) {
    if (next[first] >= kDeadEnd || state[first] != kUnknown) continue;
    chain.clear();
    std::uint32_t page = static_cast<std::uint32_t>(first);
    bool left_out = false;
    for (;;) {
      if (state[page] == kKeeps || state[page] == kLeftOut) {
        left_out = state[page] == kLeftOut;
        break;
      }
      if (state[page] == kOnChain || next[page] == kDeadEnd) break;
      if (next[page] == kNoCanonical) {
        left_out = records.GetOmission(page) == Omission::kNone;
        break;
      }
      state[page] = kOnChain;
      chain.push_back(page);
      page = next[page];
    }
    for (const std::uint32_t on_chain : chain) {
      state[on_chain] = left_out ? kLeftOut : kKeeps;
      if (left_out && records.GetOmission(on_chain) == Omission::kNone) {
        records.SetOmission(on_chain, Omission::kCanonical);
      }
    }
  }
}

}  // namespace

void SelectPages(SiteFolder& site, PageRecords& records,
                 const SelectionRules& rules) {
  const std::size_t count = records.size();
  std::string scratch;
  if (!rules.excludes.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      if (rules.excludes.Excludes(records.File(i, scratch))) {
        records.SetOmission(i, Omission::kExcluded);
      }
    }
  }
  if (!rules.all_pages) {
    for (std::size_t i = 0; i < count; ++i) {
      if (records.GetOmission(i) != Omission::kNone) continue;
      if (records.Noindex(i)) {
        records.SetOmission(i, Omission::kNoindex);
      } else if (records.Redirect(i)) {
        records.SetOmission(i, Omission::kRedirect);
      }
    }
  }
  std::optional<PageFinder> finder;
  // The page each page's canonical link names; made for sites that have
  // canonical links.
  std::vector<std::uint32_t> next;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> path = records.Canonical(i);
    if (!path) continue;
    if (!finder) finder.emplace(site, records);
    if (next.empty()) next.assign(count, kNoCanonical);
    const PageFinder::Found found = finder->Find(*path);
    switch (found.kind) {
      case PageFinder::Found::Kind::kNoPage:
        break;
      case PageFinder::Found::Kind::kNotFound:
        next[i] = kDeadEnd;
        break;
      case PageFinder::Found::Kind::kPage:
        if (found.page != i) {
          next[i] = found.page;
        } else {
          // The page names itself: the site spells its address so.
          records.SetFolderForm(i, found.folder);
        }
        break;
    }
  }
  if (!rules.all_pages && !next.empty()) LeaveOutCanonicalChains(records, next);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view alternates = records.Alternates(i);
    if (alternates.empty() || records.GetOmission(i) != Omission::kNone) {
      continue;
    }
    if (!finder) finder.emplace(site, records);
    std::vector<PageRecords::AlternatePage> pages;
    ForEachAlternate(alternates,
                     [&](std::string_view language, std::string_view path) {
                       const PageFinder::Found found = finder->Find(path);
                       if (found.kind == PageFinder::Found::Kind::kPage &&
                           records.GetOmission(found.page) == Omission::kNone) {
                         pages.push_back({std::string(language), found.page});
                       }
                     });
    records.SetAlternatePages(i, std::move(pages));
  }
}

}  // namespace quillon
