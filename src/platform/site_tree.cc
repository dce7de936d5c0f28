/*
 * Walks the site folder depth first on an explicit stack and hands each wanted regular file to a
 * callback. ListSiteFiles then stores the paths in one arena and sorts them by bytes. Walked
 * folders are keyed by FolderIdentity, so a folder reached twice, as through a looping link, is
 * listed once. A folder with no identity is listed each time it is reached.
 */
#include "platform/site_tree.h"

#include <algorithm>
#include <set>

namespace quillon {

namespace {

// Calls `found(path)` for each file ListSiteFiles lists, in no set order.
void ForEachSiteFile(
    FileSystem& fs, const std::function<bool(std::string_view name)>& wanted,
    const std::function<void(const std::string& path)>& found) {
  std::set<std::string> walked;  // folder identities
  // Folders still to list; an explicit stack, as a site may nest deep.
  std::vector<std::string> folders{""};
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    if (const auto identity = fs.FolderIdentity(folder)) {
      if (!walked.insert(*identity).second) continue;
    }
    const auto entries = fs.ListFolder(folder);
    if (!entries) continue;
    for (const DirEntry& entry : *entries) {
      // The site folder is "", so top-level paths carry no leading slash: "a", then "a/b".
      std::string path =
          folder.empty() ? entry.name : folder + "/" + entry.name;
      switch (entry.kind) {
        case EntryKind::kFolder:
          // Skipping names that begin with "." also keeps "." and ".." from being pushed.
          if (entry.name.front() != '.') folders.push_back(std::move(path));
          break;
        case EntryKind::kFile:
          // `wanted` sees only the entry's own name, never its folder path.
          if (wanted(entry.name)) found(path);
          break;
        case EntryKind::kOther:
          break;
      }
    }
  }
}

}  // namespace

SiteFileList ListSiteFiles(
    FileSystem& fs, const std::function<bool(std::string_view name)>& wanted) {
  SiteFileList files;
  ForEachSiteFile(fs, wanted, [&files](const std::string& path) {
    files.paths.push_back(files.names.StoreString(path));
  });
  // The walk order follows the stack, so only this sort gives the byte order callers get.
  std::sort(files.paths.begin(), files.paths.end(),
            [](const StoredString& a, const StoredString& b) {
              return a.view() < b.view();
            });
  return files;
}

}  // namespace quillon
