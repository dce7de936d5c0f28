// The site's own address: the base address that the sitemap's locations
// begin with. It decides which absolute and root-relative hrefs lie inside
// the site, for the links of every page, their <base> and their canonical
// link alike.
#ifndef QUILLON_CRAWL_SITE_ADDRESS_H_
#define QUILLON_CRAWL_SITE_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The length of the "http://", "https://" or "//" that begins `url`, letter
// case ignored; 0 when none does.
std::size_t AbsolutePrefixLength(std::string_view url);

// The scheme and host of an absolute URL or a network-path reference
// ("http://example.org" of "http://example.org/docs/"); empty when `url`
// is neither.
std::string_view OriginOf(std::string_view url);

class SiteAddress {
 public:
  // No base address: every absolute href leads elsewhere, and a
  // root-relative one starts from the site folder.
  SiteAddress() = default;
  // `base_address` as the run uses it ("http://example.org/blog/"); one
  // that does not begin with http:// or https:// is taken as none.
  explicit SiteAddress(std::string_view base_address);

  bool empty() const { return origin_.empty(); }
  // The scheme and host, "http://example.org".
  std::string_view origin() const { return origin_; }
  // True when the site is served below its host's root ("/blog/").
  bool has_path() const { return !path_.empty(); }

  // `url` with its character references decoded, trimmed, and without its
  // fragment. When it is an absolute http or https URL, or a network-path
  // reference "//HOST/...", that begins with the base address (scheme and
  // host letter case ignored, http and https alike, the base's final "/"
  // optional), the rest of it after the base address: empty, or beginning
  // with "/" or "?". Otherwise nullopt.
  std::optional<std::string_view> RestOfAbsolute(std::string_view url) const;

  // `href` as above, beginning with one "/" (a root-relative href). When the
  // site is served below its host's root, its path (query ignored) must
  // begin with the site's path, letter case ignored, the final "/"
  // optional: the rest after that path, empty or beginning with "/" or "?".
  // nullopt when it does not: the href names a place on the same server
  // outside the site. Without a path below the host, `href` itself.
  std::optional<std::string_view> RestOfRootRelative(
      std::string_view href) const;

 private:
  std::string origin_;
  std::string host_;  // origin_ less its scheme
  // The path below the host, less its final "/"; empty for "/".
  std::string path_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_SITE_ADDRESS_H_
