#include "run/canonical_check.h"

namespace quillon {
namespace {

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The scheme of an origin ("https" of "https://example.org"); empty for a
// network-path reference.
std::string_view SchemeOf(std::string_view origin) {
  const std::size_t colon = origin.find("://");
  return colon == std::string_view::npos ? std::string_view()
                                         : origin.substr(0, colon);
}

std::string_view HostOf(std::string_view origin) {
  return origin.substr(origin.find("//") + 2);
}

}  // namespace

CanonicalAddressCheck::CanonicalAddressCheck(SiteFolder& site,
                                             std::string_view base_address)
    : site_(site),
      base_address_(base_address),
      address_(base_address),
      reader_(&address_) {}

void CanonicalAddressCheck::PageEntered(const EnteredPage& page) {
  if (!warning_.empty() || !page.canonical_href || address_.empty()) return;
  // The href as a browser reads it: references decoded, blanks and
  // controls at either end removed.
  const std::string decoded = DecodeCharacterReferences(*page.canonical_href);
  std::string_view href = decoded;
  while (!href.empty() && static_cast<unsigned char>(href.front()) <= 32) {
    href.remove_prefix(1);
  }
  while (!href.empty() && static_cast<unsigned char>(href.back()) <= 32) {
    href.remove_suffix(1);
  }
  if (AbsolutePrefixLength(href) == 0) return;
  const std::string_view origin = OriginOf(href);
  const std::string_view scheme = SchemeOf(origin);
  const bool same_scheme =
      scheme.empty() || EqualIgnoringCase(scheme, SchemeOf(address_.origin()));
  if (same_scheme &&
      EqualIgnoringCase(HostOf(origin), HostOf(address_.origin()))) {
    return;
  }
  // Only a link that names a page of this site under the other address
  // says that the site is served there; one to another site's page says
  // nothing of this one's address.
  const std::string here =
      std::string(address_.origin()) + std::string(href.substr(origin.size()));
  std::string_view path;
  if (reader_.Read(here, page.entry, &path) != HrefKind::kLocal) return;
  if (!classifier_) classifier_.emplace(site_, names_.emplace());
  if (classifier_->Classify(HrefKind::kLocal, path).kind != TargetKind::kPage) {
    return;
  }
  warning_ =
      "the canonical links of the pages give the site another "
      "address than the base address " +
      base_address_ + ": " + std::string(page.file) + " names " +
      std::string(href) +
      "; the sitemap's locations begin with the base address (set it "
      "with --base-url or Quillon.ini's first line)";
}

}  // namespace quillon
