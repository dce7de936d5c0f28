/*
 * Turns href values into classified targets. The free functions decode character references and
 * percent escapes, strip fragments and queries, tell external links from local ones and resolve
 * local paths segment by segment; HrefReader::Read chains them in that order. TargetSorter maps
 * each read result to a kind and a dense id. External links and missing paths go into a link table
 * whose keys are shared by texts equal under the case fold, and pages go into a table of resolved
 * paths keyed by their lower-cased form. Each resolved path's classification is cached by its
 * index, so the site folder is asked once for each distinct path.
 */
#include "crawl/link_target.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/byte_string.h"
#include "text/case_table.h"

namespace quillon {
namespace {

// Returns the value of a hex digit in either case, or -1; both decoders test for the -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Picks 1 to 4 bytes by the code point's range; the callers pass only 1..0x10FFFF outside the
// surrogates. For example, U+00E9 becomes C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes the reference at the start of `s` (which begins with "&") into
// `out`; returns its length, or 0 when it is none to decode.
std::size_t DecodeOneReference(std::string_view s, std::string& out) {
  // Only these five names are decoded. Any other name, or one of these in another case such as
  // "&AMP;", returns 0.
  static constexpr struct {
    std::string_view name;
    char c;
  } kNamed[] = {{"&amp;", '&'},
                {"&lt;", '<'},
                {"&gt;", '>'},
                {"&quot;", '"'},
                {"&apos;", '\''}};
  for (const auto& named : kNamed) {
    if (s.substr(0, named.name.size()) == named.name) {
      out += named.c;
      return named.name.size();
    }
  }
  // "&#N;" is the shortest numeric reference, at four characters. This check also guards the read
  // of s[2] below.
  if (s.size() < 4 || s[1] != '#') return 0;
  std::size_t i = 2;
  const bool hex = s[i] == 'x' || s[i] == 'X';
  if (hex) ++i;
  const std::size_t digits_begin = i;
  std::uint32_t value = 0;
  bool too_large = false;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexValue(s[i]) : (s[i] >= '0' && s[i] <= '9'
                                              ? s[i] - '0'
                                              : -1);
    if (d < 0) break;
    // Past U+10FFFF the value is frozen and only flagged. The largest value ever multiplied is
    // 0x10FFFF, and 0x10FFFF*16+15 still fits in 32 bits.
    if (value > 0x10FFFF) {
      too_large = true;
    } else {
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
  }
  // A reference needs at least one digit, followed by ";" before the end. Traced: "&#x2D;" reads 2
  // and D as 45, stops at ";" with i = 5, and consumes 6 characters.
  if (i == digits_begin || i >= s.size() || s[i] != ';') return 0;
  if (too_large || value == 0 || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  AppendUtf8(out, value);
  return i + 1;
}

}  // namespace

// Clears `out`, then builds it in one pass. Text between "&"s is copied whole, and text a decode
// produces is never scanned again, so "&amp;lt;" gives "&lt;".
void DecodeCharacterReferencesInto(std::string_view value, std::string& out) {
  out.clear();
  std::size_t amp = value.find('&');
  out.append(value.substr(0, amp));
  while (amp < value.size()) {
    const std::size_t n = DecodeOneReference(value.substr(amp), out);
    // When no reference starts here, only this "&" is kept and the scan resumes right after it, so
    // a reference that follows is still found.
    if (n == 0) {
      out += '&';
      ++amp;
    } else {
      amp += n;
    }
    const std::size_t next = value.find('&', amp);
    const std::size_t stop = next == std::string_view::npos ? value.size()
                                                            : next;
    out.append(value.substr(amp, stop - amp));
    amp = stop;
  }
}

std::string DecodeCharacterReferences(std::string_view value) {
  std::string out;
  DecodeCharacterReferencesInto(value, out);
  return out;
}

std::string_view StripFragment(std::string_view target) {
  return target.substr(0, target.find('#'));
}

std::string_view StripQuery(std::string_view target) {
  return target.substr(0, target.find('?'));
}

bool IsExternalTarget(std::string_view target) {
  // Only two forward slashes make a network path; this test needs no colon, so it comes first.
  if (target.substr(0, 2) == "//") return true;
  // Every marker below holds a colon.
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos) return false;
  // The characters before the first colon must all be scheme characters after a leading letter. i
  // reaches the colon only when the scan was unbroken.
  if (IsAsciiLetter(target[0])) {
    std::size_t i = 1;
    while (i < colon && (IsAsciiLetter(target[i]) ||
                         (target[i] >= '0' && target[i] <= '9') ||
                         target[i] == '+' || target[i] == '-' ||
                         target[i] == '.')) {
      ++i;
    }
    if (i == colon) return true;
  }
  // The markers are matched anywhere in the target, so a link carried in a query also counts.
  for (std::string_view marker : {"http:", "https:", "mailto:", "ftp:"}) {
    if (FindTextIgnoreCase(marker, target, 1) != 0) return true;
  }
  return false;
}

void DecodePercentEscapesInto(std::string_view target, std::string& out) {
  out.clear();
  std::size_t pct = target.find('%');
  out.append(target.substr(0, pct));
  if (pct == std::string_view::npos) return;
  // The test i + 2 < size keeps both hex digits inside the target, so a "%" in the last two places
  // is copied. The decoded byte is never reread: "%2525" gives "%25".
  for (std::size_t i = pct; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() &&
        HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(target[i + 1]) * 16 +
                               HexValue(target[i + 2]));
      i += 2;
    } else {
      out += target[i];
    }
  }
}

std::string DecodePercentEscapes(std::string_view target) {
  std::string out;
  DecodePercentEscapesInto(target, out);
  return out;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Appends the segments of `path` to `out` by the rules of path segments.
void AppendSegments(std::string_view path, std::string& out) {
  std::size_t begin = 0;
  // The `<=` lets a final empty segment, after a trailing separator, be handled like any other
  // segment.
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view segment = path.substr(begin, end - begin);
    // Cuts back to the last backslash, or to empty, so the path never climbs above the site
    // folder: "docs" plus ".." gives "".
    if (segment == "..") {
      const std::size_t last = out.rfind('\\');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (!segment.empty() && segment != ".") {
      if (!out.empty()) out += '\\';
      out.append(segment);
    }
    begin = end + 1;
  }
}

}  // namespace

void ResolveTargetPathInto(std::string_view page_path, std::string_view target,
                           std::string& out) {
  out.clear();
  // A leading separator discards the page's folder. A final separator is dropped by the segment
  // rules, so it is noted here and restored after them.
  const bool from_root = !target.empty() && IsSeparator(target.front());
  const bool final_separator = !target.empty() && IsSeparator(target.back());
  if (!from_root) {
    // The page's folder has only segments that stay as they are.
    const std::size_t last = page_path.rfind('\\');
    if (last != std::string_view::npos) out.assign(page_path.substr(0, last));
  }
  AppendSegments(target, out);
  // No backslash is added when the result is the site folder itself: "../" from docs\guide.htm
  // gives "".
  if (final_separator && !out.empty()) out += '\\';
}

std::string ResolveTargetPath(std::string_view page_path,
                              std::string_view target) {
  std::string out;
  ResolveTargetPathInto(page_path, target, out);
  return out;
}

bool HasPageExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = path.substr(dot);
  if (ext.find_first_of("\\:") != std::string_view::npos) return false;
  return ext == ".php" || ext == ".htm" || ext == ".html";
}

TargetSorter::TargetSorter(SiteFolder& site) : site_(site) {}

// Swaps vectors with empty ones, so their capacity is released and not just emptied; the links_
// table stays.
void TargetSorter::ReleaseAllButLinks() {
  resolved_.Clear();
  std::vector<Lookup>().swap(lookups_);
  std::vector<std::uint32_t>().swap(spelling_key_);
  std::vector<bool>().swap(on_disk_);
  page_keys_.Clear();
  // The keys of found links' texts still serve a report of where they stand.
  if (!keep_found_files_) std::vector<std::uint32_t>().swap(link_key_);
  link_folds_.Clear();
}

std::uint32_t TargetSorter::PageKeyOf(std::string_view path) {
  folded_ = LowerCaseText(path);
  return page_keys_.Intern(folded_);
}

std::uint32_t TargetSorter::LinkKeyOf(std::string_view text) {
  return link_key_[InternLink(text)];
}

// The first link of a folded form opens the next key in order; later links in that form take the
// key of the group's first link.
std::uint32_t TargetSorter::FoldKey(std::string_view text, std::uint32_t link) {
  bool inserted = false;
  const std::uint32_t first = link_folds_.FindOrInsert(
      text, link, [this](std::uint32_t id) { return links_.Get(id); }, &inserted);
  return inserted ? link_key_count_++ : link_key_[first];
}

std::uint32_t TargetSorter::InternPage(std::string_view spelling) {
  bool added = false;
  const std::uint64_t hash = StringTable::Hash(spelling);
  const std::uint32_t id = resolved_.Intern(spelling, hash, &added);
  if (added) lookups_.push_back({TargetKind::kMissing, false, false, 0});
  // LookUp also adds paths to resolved_ without keys, so spelling_key_ can lag behind and is grown
  // here to cover the id.
  if (spelling_key_.size() <= id) spelling_key_.resize(id + 1, 0);
  // A page's key is its path lower-cased. Most paths are in lower case
  // already: their key is then the path as stored here, not a copy.
  spelling_key_[id] = IsLowerCase(spelling)
                          ? page_keys_.InternStored(resolved_.Stored(id), hash)
                          : PageKeyOf(spelling);
  return id;
}

std::uint32_t TargetSorter::InternLink(std::string_view text,
                                       std::uint64_t hash) {
  bool added = false;
  const std::uint32_t id = links_.Intern(text, hash, &added);
  if (added) link_key_.push_back(FoldKey(text, id));
  return id;
}

// lookups_ runs parallel to resolved_, and a `known` entry is returned without asking the site
// folder again.
TargetSorter::Lookup TargetSorter::LookUp(std::string_view resolved,
                                          std::uint64_t hash,
                                          std::uint32_t* resolved_id) {
  bool added = false;
  const std::uint32_t index = resolved_.Intern(resolved, hash, &added);
  *resolved_id = index;
  if (added) lookups_.push_back({TargetKind::kMissing, false, false, 0});
  if (lookups_[index].known) return lookups_[index];
  Lookup lookup{TargetKind::kMissing, true, false, 0};
  // The path on disk of the file found, when kept.
  std::string found_path;
  std::string* const real = keep_found_files_ ? &found_path : nullptr;
  const SiteFolder::Names names = site_.Classify(resolved, real);
  bool found = false;
  if (names.folder) {
    // A folder leads to its index page.
    std::string_view folder = resolved;
    if (!folder.empty() && folder.back() == '\\') folder.remove_suffix(1);
    for (const char* name : {"index.htm", "index.html", "index.php"}) {
      std::string page(folder);
      if (!page.empty()) page += '\\';
      page += name;
      const SiteFolder::Names index = site_.Classify(page, real);
      if (index.file) {
        lookup = {TargetKind::kPage, true, !index.exact_file, InternPage(page)};
        found = true;
        break;
      }
    }
  } else if (names.file) {
    found = true;
    lookup = HasPageExtension(resolved)
                 ? Lookup{TargetKind::kPage, true, false, InternPage(resolved)}
                 : Lookup{TargetKind::kFile, true, false, 0};
    lookup.case_mismatch = !names.exact_file;
    if (lookup.kind == TargetKind::kPage && names.exact_file) {
      if (on_disk_.size() <= lookup.id) on_disk_.resize(lookup.id + 1 + lookup.id / 2);
      on_disk_[lookup.id] = true;
    }
  }
  // This also covers a folder without an index file. The id is the lower-cased path interned as a
  // link, so spellings that differ only in case share one entry.
  if (!found) {
    lookup = {TargetKind::kMissing, true, false,
              InternLink(LowerCaseText(resolved))};
  } else if (keep_found_files_) {
    // found_file_ is indexed by the path's index, like lookups_, and grows by half again what it
    // needs.
    if (found_file_.size() <= index) found_file_.resize(index + 1 + index / 2);
    found_file_[index] = found_files_.Intern(found_path);
  }
  // Missing results are cached as well, so a repeated missing path is not classified again.
  lookups_[index] = lookup;
  return lookup;
}

HrefKind HrefReader::Read(std::string_view href, std::string_view page_path,
                          std::string_view* text) {
  // A copy is made only when needed: references are decoded only if "&" occurs, escapes only if
  // "%" does. An external `*text` may therefore point into `href` itself.
  std::string_view target = href;
  if (href.find('&') != std::string_view::npos) {
    DecodeCharacterReferencesInto(href, decoded_);
    target = decoded_;
  }
  // Trimming happens after decoding, and the fragment is cut before the external test, so an
  // external link's text keeps its query but loses its fragment.
  target = StripFragment(TrimmedView(target));
  if (target.empty()) return HrefKind::kSelf;
  if (IsExternalTarget(target)) {
    *text = target;
    return HrefKind::kExternal;
  }
  // The query is cut before percent decoding, so an escaped "%3F" stays in the path instead of
  // starting a query.
  std::string_view local = StripQuery(target);
  if (local.empty()) return HrefKind::kSelf;
  if (local.find('%') != std::string_view::npos) {
    DecodePercentEscapesInto(local, unescaped_);
    local = unescaped_;
  }
  ResolveTargetPathInto(page_path, local, resolved_);
  *text = resolved_;
  return HrefKind::kLocal;
}

// kSelf gives an empty target, external links are interned as written, and local paths go through
// the cached LookUp. A file's id is reported as 0.
SortedTarget TargetSorter::SortRead(HrefKind kind, std::string_view text,
                                    std::uint64_t hash) {
  switch (kind) {
    case HrefKind::kSelf:
      return {};
    case HrefKind::kExternal:
      return {TargetKind::kExternal, InternLink(text, hash)};
    case HrefKind::kLocal:
      break;
  }
  std::uint32_t index = 0;
  const Lookup lookup = LookUp(text, hash, &index);
  SortedTarget target{lookup.kind,
                      lookup.kind == TargetKind::kFile ? 0 : lookup.id,
                      lookup.case_mismatch, 0};
  // A case mismatch comes only from a found file, for which LookUp filled found_file_ whenever
  // files are kept.
  if (keep_found_files_ && lookup.case_mismatch) {
    // The lookup just made or found this path's entry. Only a mismatch
    // asks for its file, and most hrefs are none: the table stays cold.
    target.file = found_file_[index];
  }
  return target;
}

SortedTarget TargetSorter::SortHref(std::string_view href,
                                    std::string_view page_path) {
  std::string_view text;
  const HrefKind kind = reader_.Read(href, page_path, &text);
  return SortRead(kind, text);
}

// Copies out the page path or link text so the result outlives later calls; any other kind gets no
// text.
Target TargetSorter::Sort(std::string_view href, std::string_view page_path) {
  const SortedTarget sorted = SortHref(href, page_path);
  switch (sorted.kind) {
    case TargetKind::kPage:
      return {sorted.kind, std::string(PagePath(sorted.id))};
    case TargetKind::kExternal:
    case TargetKind::kMissing:
      return {sorted.kind, std::string(LinkText(sorted.id))};
    default:
      return {sorted.kind, {}};
  }
}

}  // namespace quillon
