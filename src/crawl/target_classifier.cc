#include "crawl/target_classifier.h"

#include "text/case_table.h"
#include "text/site_path.h"

namespace quillon {

TargetClassifier::TargetClassifier(SiteFolder& site, CrawlNames& names)
    : site_(site), names_(names) {}

std::uint32_t TargetClassifier::PageKeyOf(std::string_view path) {
  folded_ = LowerCaseText(path);
  return page_keys_.Intern(folded_);
}

std::uint32_t TargetClassifier::InternPage(std::string_view spelling) {
  bool added = false;
  const std::uint64_t hash = StringTable::Hash(spelling);
  const std::uint32_t id = resolved_.Intern(spelling, hash, &added);
  if (added) lookups_.push_back({TargetKind::kMissing, false, false, false, 0});
  if (spelling_key_.size() <= id) spelling_key_.resize(id + 1, 0);
  // A page's key is its path lower-cased. Most paths are in lower case
  // already: their key is then the path as stored here, not a copy.
  spelling_key_[id] = IsLowerCase(spelling)
                          ? page_keys_.InternStored(resolved_.Stored(id), hash)
                          : PageKeyOf(spelling);
  return id;
}

TargetClassifier::Lookup TargetClassifier::LookUpIndexPage(
    std::string_view folder, std::string* real) {
  if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
  for (const char* name : {"index.htm", "index.html", "index.php"}) {
    std::string page(folder);
    if (!page.empty()) page += '\\';
    page += name;
    const SiteFolder::Names index = site_.Classify(page, real);
    if (index.file) {
      return {TargetKind::kPage, true, !index.exact_file, false,
              InternPage(page)};
    }
  }
  return {TargetKind::kMissing, false, false, false, 0};
}

TargetClassifier::Lookup TargetClassifier::LookUp(std::string_view resolved,
                                                  std::uint64_t hash,
                                                  std::uint32_t* resolved_id) {
  bool added = false;
  const std::uint32_t index = resolved_.Intern(resolved, hash, &added);
  *resolved_id = index;
  if (added) lookups_.push_back({TargetKind::kMissing, false, false, false, 0});
  if (lookups_[index].known) return lookups_[index];
  // The path on disk of the file found, when kept.
  std::string found_path;
  std::string* const real = keep_found_files_ ? &found_path : nullptr;
  const SiteFolder::Names names = site_.Classify(resolved, real);
  Lookup lookup{TargetKind::kMissing, false, false, false, 0};
  if (names.folder) {
    // A folder leads to its index page.
    lookup = LookUpIndexPage(resolved, real);
    lookup.folder = lookup.known;
  } else if (names.file) {
    lookup = HasPageExtension(resolved)
                 ? Lookup{TargetKind::kPage, true, false, false,
                          InternPage(resolved)}
                 : Lookup{TargetKind::kFile, true, false, false, 0};
    lookup.case_mismatch = !names.exact_file;
    if (lookup.kind == TargetKind::kPage && names.exact_file) {
      if (on_disk_.size() <= lookup.id)
        on_disk_.resize(lookup.id + 1 + lookup.id / 2);
      on_disk_[lookup.id] = true;
    }
  }
  if (!lookup.known) {
    lookup = {TargetKind::kMissing, true, false, false,
              names_.links.Intern(LowerCaseText(resolved))};
  } else if (keep_found_files_) {
    if (found_file_.size() <= index) found_file_.resize(index + 1 + index / 2);
    // Most files are found under their own names: those are kept only
    // when an href names them (Classify), a tenth of the heavy chain's
    // peak of memory with --check.
    found_file_[index] = SitePath::SameWithSlashes(found_path, resolved)
                             ? kNotKept
                             : names_.files.Intern(found_path);
  }
  lookups_[index] = lookup;
  return lookup;
}

ClassifiedTarget TargetClassifier::Classify(HrefKind kind,
                                            std::string_view text,
                                            std::uint64_t hash,
                                            bool names_file) {
  switch (kind) {
    case HrefKind::kSelf:
      return {};
    case HrefKind::kExternal:
      return {TargetKind::kExternal, names_.links.Intern(text, hash)};
    case HrefKind::kLocal:
      break;
  }
  std::uint32_t index = 0;
  const Lookup lookup = LookUp(text, hash, &index);
  ClassifiedTarget target{lookup.kind,
                          lookup.kind == TargetKind::kFile ? index : lookup.id,
                          lookup.case_mismatch, lookup.folder, 0};
  if (keep_found_files_ && lookup.case_mismatch) {
    // The lookup just made or found this path's entry. Only a mismatch
    // asks for its file, and most hrefs are none: the table stays cold.
    target.file = found_file_[index];
  } else if (keep_found_files_ && names_file &&
             (lookup.kind == TargetKind::kPage ||
              lookup.kind == TargetKind::kFile) &&
             found_file_[index] == kNotKept) {
    SitePath::SlashedInto(text, found_);
    found_file_[index] = names_.files.Intern(found_);
  }
  return target;
}

Target TargetClassifier::ClassifyHref(std::string_view href,
                                      std::string_view page_path) {
  std::string_view text;
  const HrefKind kind = reader_.Read(href, page_path, &text);
  const ClassifiedTarget target = Classify(kind, text);
  switch (target.kind) {
    case TargetKind::kPage:
      return {target.kind, std::string(PagePath(target.id))};
    case TargetKind::kExternal:
    case TargetKind::kMissing:
      return {target.kind, std::string(names_.links.Text(target.id))};
    default:
      return {target.kind, {}};
  }
}

}  // namespace quillon
