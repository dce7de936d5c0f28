/*
 * Converts between the backslash and slash spellings of a site path by copying and replacing
 * bytes. The Into forms reuse the caller's buffer, and SameWithSlashes compares the two spellings
 * without building either.
 */
#include "text/site_path.h"

#include <algorithm>

namespace quillon {

std::string SitePath::Slashed(std::string_view path) {
  std::string out;
  SlashedInto(path, out);
  return out;
}

void SitePath::SlashedInto(std::string_view path, std::string& out) {
  out.assign(path);
  std::replace(out.begin(), out.end(), '\\', '/');
}

std::string SitePath::Backslashed(std::string_view path) {
  std::string out;
  BackslashedInto(path, out);
  return out;
}

void SitePath::BackslashedInto(std::string_view path, std::string& out) {
  out.assign(path);
  std::replace(out.begin(), out.end(), '/', '\\');
}

bool SitePath::SameWithSlashes(std::string_view slashed,
                               std::string_view backslashed) {
  if (slashed.size() != backslashed.size()) return false;
  for (std::size_t i = 0; i < slashed.size(); ++i) {
    // The match is one-way: "a/b" matches "a\\b", but "a\\b" against "a/b" does not.
    if (slashed[i] != backslashed[i] &&
        !(slashed[i] == '/' && backslashed[i] == '\\')) {
      return false;
    }
  }
  return true;
}

}  // namespace quillon
