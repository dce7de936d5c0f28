// One walk of the site's folder tree, for what no link reaches.
#ifndef QUILLON_PLATFORM_SITE_TREE_H_
#define QUILLON_PLATFORM_SITE_TREE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "text/arena.h"

namespace quillon {

// Paths kept compactly: a site may hold millions of files.
struct SiteFileList {
  Arena names;
  std::vector<StoredString> paths;
};

// The paths (relative to the site folder, "/" separators, as on disk) of
// the regular files under the site folder whose names `wanted` accepts, in
// byte order. Folders whose names begin with "." are skipped; symbolic links
// are followed only where they stay inside the site folder, and each folder
// is walked once, so a link that loops ends the walk there. A folder that
// cannot be listed is passed over. Never throws but for memory.
SiteFileList ListSiteFiles(
    FileSystem& fs, const std::function<bool(std::string_view name)>& wanted);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_SITE_TREE_H_
