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
  const std::string_view url_path =
      url_host_end == std::string_view::npos ? std::string_view()
                                             : url.substr(url_host_end);
  const std::size_t base_host_end = base_address.find('/');
  const std::string_view base_host = base_address.substr(0, base_host_end);
  std::string_view base_path =
      base_host_end == std::string_view::npos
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

std::string_view PageFilePath(
    std::string_view entry, std::size_t index,
    std::vector<std::pair<std::size_t, std::string>>::const_iterator& file,
    const PageFacts& facts, std::string& scratch) {
  while (file != facts.files.end() && file->first < index) ++file;
  if (file != facts.files.end() && file->first == index) return file->second;
  scratch.assign(entry);
  std::replace(scratch.begin(), scratch.end(), '\\', '/');
  return scratch;
}

std::optional<std::string> CanonicalPagePath(std::string_view href,
                                             std::string_view page_path,
                                             std::string_view base_address,
                                             TargetSorter& sorter) {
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
  Target target = sorter.Sort(link, page_path);
  if (target.kind != TargetKind::kPage) return std::nullopt;
  return std::move(target.text);
}

std::string_view OmissionName(Omission omission) {
  switch (omission) {
    case Omission::kExcluded:
      return "excluded";
    case Omission::kNoindex:
      return "noindex";
    case Omission::kCanonical:
      return "canonical";
    case Omission::kNone:
      break;
  }
  return {};
}

std::vector<Omission> SelectPages(SiteFolder& site, const StringList& page_list,
                                  const PageFacts& facts,
                                  const SelectionRules& rules) {
  const auto count = static_cast<std::size_t>(page_list.Count());
  std::vector<Omission> omissions(count, Omission::kNone);
  std::string scratch;
  if (!rules.excludes.empty()) {
    auto file = facts.files.cbegin();
    for (std::size_t i = 0; i < count; ++i) {
      const std::string_view path = PageFilePath(
          page_list.Get(static_cast<std::int64_t>(i)), i, file, facts, scratch);
      if (rules.excludes.Excludes(path)) omissions[i] = Omission::kExcluded;
    }
  }
  if (rules.all_pages) return omissions;
  for (const std::size_t i : facts.noindex) {
    if (i < count && omissions[i] == Omission::kNone) {
      omissions[i] = Omission::kNoindex;
    }
  }
  if (facts.canonical.empty()) return omissions;
  TargetSorter sorter(site);
  auto file = facts.files.cbegin();
  for (const auto& [i, href] : facts.canonical) {
    if (i >= count || omissions[i] != Omission::kNone) continue;
    const std::string_view entry = page_list.Get(static_cast<std::int64_t>(i));
    const std::optional<std::string> target =
        CanonicalPagePath(href, entry, rules.base_address, sorter);
    if (!target) continue;
    // Another page: not the file that was read for this one.
    const std::optional<std::string> real = site.RealFilePath(*target);
    if (real && *real != PageFilePath(entry, i, file, facts, scratch)) {
      omissions[i] = Omission::kCanonical;
    }
  }
  return omissions;
}

}  // namespace quillon
