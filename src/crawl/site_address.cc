/*
 * Decides whether an absolute or root-relative href lies inside a site given by a base address.
 * The constructor splits an http or https base into origin, host and path, dropping the query, the
 * fragment and one final "/". RestOfAbsolute matches a URL's host with letter case ignored, never
 * compares the scheme, then matches the path with letter case kept. RestOfRootRelative matches
 * only the path, with letter case ignored. Both return what follows the base path through
 * RestAfter, which accepts it only at a segment boundary.
 */
#include "crawl/site_address.h"

#include <algorithm>

namespace quillon {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes turn the prefix test into a whole-string comparison.
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

// The rest of `path` after `prefix` when `path` begins with it and the rest
// is empty or begins with "/" or "?" ("/doc" does not begin "/docs").
std::optional<std::string_view> RestAfter(std::string_view path,
                                          std::string_view prefix,
                                          bool ignore_case) {
  const bool begins = ignore_case ? StartsWithIgnoringCase(path, prefix)
                                  : path.substr(0, prefix.size()) == prefix;
  if (!begins) return std::nullopt;
  const std::string_view rest = path.substr(prefix.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?') {
    return std::nullopt;
  }
  return rest;
}

}  // namespace

std::size_t AbsolutePrefixLength(std::string_view url) {
  if (StartsWithIgnoringCase(url, "http://")) return 7;
  if (StartsWithIgnoringCase(url, "https://")) return 8;
  // A network-path reference has no scheme: the constructor rejects it as a base, but
  // RestOfAbsolute accepts it as a URL.
  if (url.substr(0, 2) == "//") return 2;
  return 0;
}

std::string_view OriginOf(std::string_view url) {
  std::size_t host = AbsolutePrefixLength(url);
  if (host == 0) {
    // Any other scheme followed by "//".
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0 ||
        url.substr(0, colon).find_first_of("/?#") != std::string_view::npos) {
      return {};
    }
    host = colon + 3;
  }
  return url.substr(0, std::min(url.find_first_of("/?#", host), url.size()));
}

SiteAddress::SiteAddress(std::string_view base_address) {
  const std::size_t scheme = AbsolutePrefixLength(base_address);
  if (scheme == 0 || base_address.substr(0, 2) == "//") return;
  origin_.assign(OriginOf(base_address));
  host_ = origin_.substr(scheme);
  path_.assign(base_address.substr(origin_.size()));
  path_ = path_.substr(0, path_.find_first_of("?#"));
  if (!path_.empty() && path_.back() == '/') path_.pop_back();
}

std::optional<std::string_view> SiteAddress::RestOfAbsolute(
    std::string_view url) const {
  if (empty()) return std::nullopt;
  const std::size_t scheme = AbsolutePrefixLength(url);
  if (scheme == 0) return std::nullopt;
  url.remove_prefix(scheme);
  // The host ends at "/" or "?". The scheme is skipped, not compared, so an http base also matches
  // https URLs.
  const std::size_t host_end = std::min(url.find_first_of("/?"), url.size());
  if (!EqualIgnoringCase(url.substr(0, host_end), host_)) return std::nullopt;
  return RestAfter(url.substr(host_end), path_, false);
}

std::optional<std::string_view> SiteAddress::RestOfRootRelative(
    std::string_view href) const {
  if (!has_path()) return href;
  return RestAfter(href, path_, true);
}

}  // namespace quillon
