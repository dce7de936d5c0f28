#include "run/page_selection.h"

#include <optional>

#include "crawl/target_classifier.h"

namespace quillon {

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
  if (rules.all_pages) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (records.Noindex(i) && records.GetOmission(i) == Omission::kNone) {
      records.SetOmission(i, Omission::kNoindex);
    }
  }
  CrawlNames names;
  std::optional<TargetClassifier> classifier;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> path = records.Canonical(i);
    if (!path || records.GetOmission(i) != Omission::kNone) continue;
    if (!classifier) classifier.emplace(site, names);
    const ClassifiedTarget target =
        classifier->Classify(HrefKind::kLocal, *path);
    if (target.kind != TargetKind::kPage) continue;
    // Another page: not the file that was read for this one.
    const std::optional<std::string> real =
        site.RealFilePath(classifier->PagePath(target.id));
    if (real && *real != records.File(i, scratch)) {
      records.SetOmission(i, Omission::kCanonical);
    }
  }
}

}  // namespace quillon
