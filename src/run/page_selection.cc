#include "run/page_selection.h"

#include <algorithm>

#include "text/byte_string.h"

namespace quillon {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool StartsWithIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (AsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The length of the "http://", "https://" or "//" that begins `url`, letter
// case ignored; 0 when none does. http and https count alike.
std::size_t SchemeLength(std::string_view url) {
  if (StartsWithIgnoringCase(url, "http://")) return 7;
  if (StartsWithIgnoringCase(url, "https://")) return 8;
  if (url.substr(0, 2) == "//") return 2;
  return 0;
}

// The part of the absolute URL `url` (no fragment) that follows
// `base_address`, as a link from the site root; nullopt when the URL lies
// outside the base address.
std::optional<std::string> PathFromBase(std::string_view url,
                                        std::string_view base_address) {
  const std::size_t base_scheme = SchemeLength(base_address);
  if (base_scheme == 0) return std::nullopt;
  url.remove_prefix(SchemeLength(url));
  base_address.remove_prefix(base_scheme);
  const std::size_t url_host_end = std::min(url.find('/'), url.find('?'));
  const std::string_view url_host = url.substr(0, url_host_end);
  const std::string_view url_path = url_host_end == std::string_view::npos
                                        ? std::string_view()
                                        : url.substr(url_host_end);
  const std::size_t base_host_end = base_address.find('/');
  const std::string_view base_host = base_address.substr(0, base_host_end);
  std::string_view base_path = base_host_end == std::string_view::npos
                                   ? std::string_view()
                                   : base_address.substr(base_host_end);
  if (!EqualIgnoringCase(url_host, base_host)) return std::nullopt;
  // The base's final "/" is optional in the URL.
  if (!base_path.empty() && base_path.back() == '/') base_path.remove_suffix(1);
  if (url_path.substr(0, base_path.size()) != base_path) return std::nullopt;
  std::string_view rest = url_path.substr(base_path.size());
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?') {
    return std::nullopt;  // http://site/doc for the base http://site/docs/
  }
  // The rest is read as a link again, character references and all, so an
  // "&" that the URL holds is written as one.
  std::string link = rest.empty() || rest.front() != '/' ? "/" : "";
  link += ReplaceAll(rest, "&", "&amp;");
  return link;
}

}  // namespace

std::optional<std::string> CanonicalPagePath(std::string_view href,
                                             std::string_view page_path,
                                             std::string_view base_address,
                                             TargetClassifier& classifier) {
  std::string link(href);
  std::string decoded = DecodeCharacterReferences(href);
  TrimText(decoded);
  const std::string_view url = StripFragment(decoded);
  if (SchemeLength(url) > 0) {
    if (base_address.empty()) return std::nullopt;
    std::optional<std::string> from_root = PathFromBase(url, base_address);
    if (!from_root) return std::nullopt;
    link = std::move(*from_root);
  }
  Target target = classifier.ClassifyHref(link, page_path);
  if (target.kind != TargetKind::kPage) return std::nullopt;
  return std::move(target.text);
}

void SelectPages(SiteFolder& site, PageRecords& records,
                 const SelectionRules& rules) {
  const std::size_t count = records.size();
  std::string scratch;
  if (!rules.excludes.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      if (rules.excludes.Excludes(records.File(i, scratch))) {
        records.SetOmission(i, Omission::kExcluded);
      }
    }
  }
  if (rules.all_pages) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (records.Noindex(i) && records.GetOmission(i) == Omission::kNone) {
      records.SetOmission(i, Omission::kNoindex);
    }
  }
  CrawlNames names;
  std::optional<TargetClassifier> classifier;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> href = records.Canonical(i);
    if (!href || records.GetOmission(i) != Omission::kNone) continue;
    if (!classifier) classifier.emplace(site, names);
    const std::optional<std::string> target = CanonicalPagePath(
        *href, records.Entry(i), rules.base_address, *classifier);
    if (!target) continue;
    // Another page: not the file that was read for this one.
    const std::optional<std::string> real = site.RealFilePath(*target);
    if (real && *real != records.File(i, scratch)) {
      records.SetOmission(i, Omission::kCanonical);
    }
  }
}

}  // namespace quillon
