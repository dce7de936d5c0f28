#include "run/page_records.h"

#include "text/failure.h"
#include "text/site_path.h"

namespace quillon {

std::string_view OmissionName(Omission omission) {
  switch (omission) {
    case Omission::kExcluded:
      return "excluded";
    case Omission::kNoindex:
      return "noindex";
    case Omission::kCanonical:
      return "canonical";
    case Omission::kNone:
      break;
  }
  return {};
}

std::uint32_t PageRecords::Keep(std::string_view text) {
  const std::uint32_t id = texts_.Intern(text) + 1;
  if (id >= Record::kTexts) {
    throw Failure(FailureKind::kOutOfMemory, "Out of memory");
  }
  return id;
}

void PageRecords::PageEntered(const EnteredPage& page) {
  const std::uint32_t file =
      SitePath::SameWithSlashes(page.file, page.entry) ? 0 : Keep(page.file);
  const std::uint32_t canonical = page.canonical ? Keep(*page.canonical) : 0;
  records_.emplace_back(page.mtime, file, canonical, page.noindex);
}

std::string_view PageRecords::File(std::size_t i, std::string& scratch) const {
  const std::uint32_t file = records_[i].file();
  if (file != 0) return texts_.Get(file - 1);
  SitePath::SlashedInto(Entry(i), scratch);
  return scratch;
}

std::optional<std::string_view> PageRecords::Canonical(std::size_t i) const {
  const std::uint32_t canonical = records_[i].canonical();
  if (canonical == 0) return std::nullopt;
  return texts_.Get(canonical - 1);
}

}  // namespace quillon
