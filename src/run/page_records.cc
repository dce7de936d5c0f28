/*
 * Fills and reads PageRecords. PageEntered packs each page into a 16-byte Record, and the file
 * path and canonical href are interned in texts_ under their id plus one, so 0 stays free for
 * "none". Alternates live in side maps keyed by page index, and only pages that have them get an
 * entry. File, Canonical and LocationPath undo the shift, and they rebuild the file path from the
 * page list entry when none was stored.
 */
#include "run/page_records.h"

#include <utility>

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
    case Omission::kRedirect:
      return "redirect";
    case Omission::kNone:
      break;
  }
  return {};
}

// The shift by one lets 0 mean "no text". An id of 2^28 or more cannot fit in the Record's 28-bit
// field, so it raises an out-of-memory Failure.
std::uint32_t PageRecords::Keep(std::string_view text) {
  const std::uint32_t id = texts_.Intern(text) + 1;
  if (id >= Record::kTexts) {
    throw Failure(FailureKind::kOutOfMemory, "Out of memory");
  }
  return id;
}

void PageRecords::PageEntered(const EnteredPage& page) {
  // A file spelled like its entry, once separators are made "/", is not stored; File rebuilds it
  // from the entry.
  const std::uint32_t file =
      SitePath::SameWithSlashes(page.file, page.entry) ? 0 : Keep(page.file);
  const std::uint32_t canonical = page.canonical ? Keep(*page.canonical) : 0;
  const bool alternates = !page.alternates.empty();
  // records_.size() is the index the record about to be appended receives, so this key must be
  // taken before emplace_back.
  if (alternates) {
    alternates_.emplace(static_cast<std::uint32_t>(records_.size()),
                        page.alternates);
  }
  records_.emplace_back(page.mtime, file, canonical, page.noindex,
                        page.redirect, page.through_folder, alternates);
}

std::string_view PageRecords::LocationPath(std::size_t i,
                                           std::string& scratch) const {
  std::string_view path = File(i, scratch);
  if (records_[i].folder_form()) {
    // For example, "docs/index.html" becomes "docs/", and a path with no "/" becomes empty,
    // meaning the site folder.
    const std::size_t slash = path.rfind('/');
    path = slash == std::string_view::npos ? std::string_view()
                                           : path.substr(0, slash + 1);
  }
  return path;
}

std::string_view PageRecords::Alternates(std::size_t i) const {
  if (!records_[i].alternates()) return {};
  // The flag is set only when PageEntered stored an entry, so this lookup finds one.
  return alternates_.at(static_cast<std::uint32_t>(i));
}

const std::vector<PageRecords::AlternatePage>* PageRecords::AlternatePages(
    std::size_t i) const {
  if (alternate_pages_.empty()) return nullptr;
  const auto pages = alternate_pages_.find(static_cast<std::uint32_t>(i));
  return pages == alternate_pages_.end() ? nullptr : &pages->second;
}

void PageRecords::SetAlternatePages(std::size_t i,
                                    std::vector<AlternatePage> pages) {
  // An empty list removes the entry, so HasAlternatePages counts only pages with at least one
  // alternate.
  if (pages.empty()) {
    alternate_pages_.erase(static_cast<std::uint32_t>(i));
  } else {
    alternate_pages_[static_cast<std::uint32_t>(i)] = std::move(pages);
  }
}

std::string_view PageRecords::File(std::size_t i, std::string& scratch) const {
  const std::uint32_t file = records_[i].file();
  if (file != 0) return texts_.Get(file - 1);
  // The returned view points into `scratch` and stays valid only until `scratch` changes.
  SitePath::SlashedInto(Entry(i), scratch);
  return scratch;
}

std::optional<std::string_view> PageRecords::Canonical(std::size_t i) const {
  const std::uint32_t canonical = records_[i].canonical();
  if (canonical == 0) return std::nullopt;
  return texts_.Get(canonical - 1);
}

}  // namespace quillon
