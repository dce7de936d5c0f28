/*
 * Resolves backslash-separated paths against the site folder, reading each folder's listing once
 * and keeping it in a tree of Folder objects. Each Folder is owned by its parent's listed vector,
 * and the root's by root_listing_. Within a folder, entries sorted in byte order are grouped by
 * names that folds finds equal, and next chains each group in byte order. Match prefers an exact
 * byte match of the wanted kind and otherwise takes the first of the group. Parent walks the
 * components down to the last folder, building the real path with '/' separators; FindFile and
 * Classify, and through them the page readers, go through it.
 */
#include "platform/site_folder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "text/case_table.h"
#include "text/failure.h"

namespace quillon {
namespace {

// Parent treats any longer path as absent before listing anything.
constexpr std::size_t kMaxPathBytes = 259;
// Ends a next chain and marks an empty slot in last.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The components of a path after the textual ".." and "." rules.
void Components(std::string_view path, std::vector<std::string_view>& parts) {
  parts.clear();
  std::size_t begin = 0;
  // The `<=` reads the part after the final backslash too, even when it is empty, and a '..' at
  // the top is dropped rather than leaving the folder. E.g. "a\.\b\..\c" gives a, c.
  while (begin <= path.size()) {
    std::size_t end = path.find('\\', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(begin, end - begin);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    begin = end + 1;
  }
}

void AppendComponent(std::string& real, std::string_view name) {
  if (!real.empty()) real += '/';
  real.append(name);
}

}  // namespace

SiteFolder::SiteFolder(FileSystem& fs) : fs_(fs) {}

SiteFolder::~SiteFolder() = default;

SiteFolder::Folder* SiteFolder::Listed(
    Entry* entry, const std::string& real,
    std::vector<std::unique_ptr<Folder>>& owner) {
  // A folder is listed at most once, until ForgetListings.
  if (entry->known) return entry->folder;
  Folder& folder = *owner.emplace_back(std::make_unique<Folder>());
  entry->folder = &folder;
  entry->known = true;
  auto listed = fs_.ListFolder(real);
  if (!listed) return &folder;  // remembered as holding nothing
  std::sort(
      listed->begin(), listed->end(),
      [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  folder.entries.reserve(listed->size());
  for (auto& e : *listed) {
    // A name holding a backslash can never be reached by a path.
    if (e.name.find('\\') != std::string::npos) continue;
    folder.entries.emplace_back(folder.names.StoreString(e.name), e.kind);
  }
  // The names were copied into names, so the listing can be freed before the index is built.
  listed.reset();
  const auto name_of = [&folder](std::uint32_t i) {
    return folder.entries[i].name();
  };
  folder.folds.Reserve(folder.entries.size());
  folder.next.assign(folder.entries.size(), kNone);
  // Entries come in byte order, so each group is chained in byte order.
  std::vector<std::uint32_t> last(folder.entries.size(), kNone);  // by first
  // FindOrInsert returns the first entry of the group. E.g. if entries 0 and 2 share a group, then
  // inserting 2 finds first 0, sets next[last[0]], that is next[0], to 2, and makes last[0] 2.
  for (std::uint32_t i = 0; i < folder.entries.size(); ++i) {
    bool inserted = false;
    const std::uint32_t first = folder.folds.FindOrInsert(
        folder.entries[i].name(), i, name_of, &inserted);
    if (!inserted) folder.next[last[first]] = i;
    last[first] = i;
  }
  return &folder;
}

SiteFolder::Entry* SiteFolder::Match(Folder& folder, std::string_view name,
                                     EntryKind kind) {
  const std::int64_t first = folder.folds.Find(
      name, [&folder](std::uint32_t i) { return folder.entries[i].name(); });
  // No group means nothing of that name of either kind.
  if (first < 0) return nullptr;
  Entry* match = nullptr;
  for (auto i = static_cast<std::uint32_t>(first); i != kNone;
       i = folder.next[i]) {
    Entry& e = folder.entries[i];
    if (e.kind != kind) continue;
    if (e.name() == name) return &e;  // an exact byte match wins
    // Failing an exact match, the first of the kind in byte order is kept.
    if (match == nullptr) match = &e;
  }
  return match;
}

SiteFolder::Folder* SiteFolder::Parent(std::string_view path,
                                       std::string_view* last,
                                       std::string& real, bool* exact) {
  real.clear();
  if (path.size() > kMaxPathBytes) return nullptr;
  Components(path, parts_);
  Folder* folder = Listed(&root_, real, root_listing_);
  // An empty path, or one that '.' and '..' reduce to nothing, names the site folder itself, with
  // last left empty.
  if (parts_.empty()) {
    *last = {};
    return folder;
  }
  // The components are the path's own only when nothing was dropped.
  if (exact) {
    *exact = parts_.size() == 1 + static_cast<std::size_t>(std::count(
                                      path.begin(), path.end(), '\\'));
  }
  // Each folder on the way must match a folder entry. Its real name, not the path's spelling,
  // extends real, and its listing is owned by its parent's listed.
  for (std::size_t i = 0; i + 1 < parts_.size(); ++i) {
    Entry* e = Match(*folder, parts_[i], EntryKind::kFolder);
    if (e == nullptr) return nullptr;
    if (exact && e->name() != parts_[i]) *exact = false;
    AppendComponent(real, e->name());
    folder = Listed(e, real, folder->listed);
  }
  *last = parts_.back();
  return folder;
}

SiteFolder::Names SiteFolder::Classify(std::string_view path,
                                       std::string* real_file) {
  Names names;
  std::string_view folder_path = path;
  // One trailing backslash still names a folder but rules out a file; two name nothing.
  if (!folder_path.empty() && folder_path.back() == '\\') {
    folder_path.remove_suffix(1);
  }
  if (!folder_path.empty() && folder_path.back() == '\\') return names;
  std::string_view last;
  bool exact = false;
  Folder* parent = Parent(folder_path, &last, real_, &exact);
  if (parent == nullptr) return names;
  if (last.empty()) {
    names.folder = true;  // the site folder itself
    return names;
  }
  names.folder = Match(*parent, last, EntryKind::kFolder) != nullptr;
  // Only a path without a trailing backslash can name a file.
  if (folder_path.size() == path.size()) {
    const Entry* file = Match(*parent, last, EntryKind::kFile);
    names.file = file != nullptr;
    names.exact_file = file != nullptr && exact && file->name() == last;
    if (file != nullptr && real_file != nullptr) {
      *real_file = real_;
      AppendComponent(*real_file, file->name());
    }
  }
  return names;
}

bool SiteFolder::FileExists(std::string_view path) {
  // real_ is scratch shared with Classify and ModificationTime; each call overwrites it.
  return FindFile(path, real_) != nullptr;
}

bool SiteFolder::FolderExists(std::string_view path) {
  return Classify(path).folder;
}

SiteFolder::Entry* SiteFolder::FindFile(std::string_view path,
                                        std::string& real) {
  // A trailing backslash can name a folder, never a file.
  if (path.empty() || path.back() == '\\') return nullptr;
  std::string_view last;
  Folder* parent = Parent(path, &last, real);
  if (parent == nullptr || last.empty()) return nullptr;
  Entry* e = Match(*parent, last, EntryKind::kFile);
  if (e != nullptr) AppendComponent(real, e->name());
  return e;
}

std::optional<std::string> SiteFolder::RealFilePath(std::string_view path) {
  std::string real;
  if (FindFile(path, real) == nullptr) return std::nullopt;
  return real;
}

std::string SiteFolder::ReadPage(std::string_view path) {
  ReadBuffer buffer;
  ReadPage(path, buffer);
  return std::string(buffer.view());
}

std::optional<SiteFolder::PageFile> SiteFolder::FindPage(
    std::string_view path) {
  PageFile page;
  page.entry_ = FindFile(path, page.real_path_);
  if (page.entry_ == nullptr) return std::nullopt;
  return page;
}

void SiteFolder::RememberModificationTime(const PageFile& page,
                                          std::int64_t mtime) {
  // The time taken while reading is kept, so ModificationTime need not ask the file system.
  page.entry_->mtime = mtime;
  page.entry_->known = true;
}

SiteFolder::PageFile SiteFolder::PageToRead(std::string_view path) {
  std::optional<PageFile> page = FindPage(path);
  if (!page) throw NotFound(path);
  return std::move(*page);
}

Failure SiteFolder::NotFound(std::string_view path) {
  std::string shown(path);
  // Shown with forward slashes.
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return Failure(FailureKind::kInOutError, "File not found", shown);
}

void SiteFolder::ReadPage(std::string_view path, ReadBuffer& buffer) {
  const PageFile page = PageToRead(path);
  RememberModificationTime(page, fs_.ReadFile(page.real_path(), buffer));
}

void SiteFolder::ForgetListings() {
  // Clearing the root's listing frees the whole tree, since each folder owns its children's; the
  // next lookup lists afresh.
  root_.known = false;
  root_listing_.clear();
}

std::optional<std::int64_t> SiteFolder::ModificationTime(
    std::string_view path) {
  std::string& real = real_;
  Entry* e = FindFile(path, real);
  if (e == nullptr) return std::nullopt;
  // The time is asked of the file system once and kept in the entry. A failed query is not
  // remembered, so it is asked again next time.
  if (!e->known) {
    const std::optional<std::int64_t> mtime = fs_.ModificationTime(real);
    if (!mtime) return std::nullopt;
    e->mtime = *mtime;
    e->known = true;
  }
  return e->mtime;
}

}  // namespace quillon
