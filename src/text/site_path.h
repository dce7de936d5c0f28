// The path of a file of the site, relative to the site folder, in its two
// spellings: the crawl's, with the backslash as the only separator (the
// page and link lists and sitemap.txt hold that form), and the file
// system's, with "/" (the reports, the locations and every file operation
// use it). This is the one place where one becomes the other.
#ifndef QUILLON_TEXT_SITE_PATH_H_
#define QUILLON_TEXT_SITE_PATH_H_

#include <string>
#include <string_view>

namespace quillon {

class SitePath {
 public:
  // `path` with "/" for every backslash.
  static std::string Slashed(std::string_view path);
  static void SlashedInto(std::string_view path, std::string& out);
  // `path` with a backslash for every "/".
  static std::string Backslashed(std::string_view path);
  static void BackslashedInto(std::string_view path, std::string& out);
  // True when `slashed` is `backslashed` with "/" for its backslashes: the
  // same path in the file system's spelling.
  static bool SameWithSlashes(std::string_view slashed,
                              std::string_view backslashed);
};

}  // namespace quillon

#endif  // QUILLON_TEXT_SITE_PATH_H_
