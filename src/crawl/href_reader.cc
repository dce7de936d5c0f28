/*
 * Turns hrefs as written in pages into a kind and a target text. Character references are decoded
 * and the fragment is dropped. The result names the page itself, a backslash-joined local path
 * resolved against a folder, or an external address. HrefReader keeps the current page's folder
 * and any base href set by SetPage, which must precede Read for that page. The returned views
 * point into the reader's buffers or the href and last only until the next Read or SetPage.
 */
#include "crawl/href_reader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "text/byte_string.h"
#include "text/case_table.h"

namespace quillon {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Encodes in one to four bytes, so 0xE9 gives 0xC3 0xA9; the only caller passes values up to
// 0x10FFFF outside the surrogates.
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
  // The shortest numeric form, as in "&#1;", is four bytes, which also makes reading s[2] below
  // possible.
  if (s.size() < 4 || s[1] != '#') return 0;
  std::size_t i = 2;
  const bool hex = s[i] == 'x' || s[i] == 'X';
  if (hex) ++i;
  const std::size_t digits_begin = i;
  std::uint32_t value = 0;
  bool too_large = false;
  for (; i < s.size(); ++i) {
    const int d =
        hex ? HexValue(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) break;
    // Past 0x10FFFF the value stops growing and is only marked too large, so it peaks at 0x10FFFF
    // * 16 + 15 and cannot overflow.
    if (value > 0x10FFFF) {
      too_large = true;
    } else {
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
  }
  // Needs a digit and a closing ";": "&#x41;" appends "A" and returns 6, while "&#x;" and "&#65"
  // return 0.
  if (i == digits_begin || i >= s.size() || s[i] != ';') return 0;
  if (too_large || value == 0 || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  AppendUtf8(out, value);
  return i + 1;
}

}  // namespace

void DecodeCharacterReferencesInto(std::string_view value, std::string& out) {
  out.clear();
  // With no "&", amp is npos, so the whole value is copied and the loop is skipped.
  std::size_t amp = value.find('&');
  out.append(value.substr(0, amp));
  while (amp < value.size()) {
    const std::size_t n = DecodeOneReference(value.substr(amp), out);
    // An undecodable "&" is kept and scanning resumes after it, so "a&b&amp;" becomes "a&b&".
    if (n == 0) {
      out += '&';
      ++amp;
    } else {
      amp += n;
    }
    const std::size_t next = value.find('&', amp);
    const std::size_t stop =
        next == std::string_view::npos ? value.size() : next;
    out.append(value.substr(amp, stop - amp));
    amp = stop;
  }
}

std::string_view WrittenHref(std::string_view href, std::string& scratch) {
  // Without "&" the view stays on href; otherwise it lies in scratch and lasts only until scratch
  // changes.
  if (href.find('&') == std::string_view::npos) return TrimmedView(href);
  DecodeCharacterReferencesInto(href, scratch);
  return TrimmedView(scratch);
}

std::string DecodeCharacterReferences(std::string_view value) {
  std::string out;
  DecodeCharacterReferencesInto(value, out);
  return out;
}

std::string_view StripFragment(std::string_view target) {
  return target.substr(0, target.find('#'));
}

std::string_view FragmentOf(std::string_view target) {
  const std::size_t hash = target.find('#');
  return hash == std::string_view::npos ? std::string_view()
                                        : target.substr(hash + 1);
}

std::string_view StripQuery(std::string_view target) {
  return target.substr(0, target.find('?'));
}

bool IsExternalTarget(std::string_view target) {
  if (target.substr(0, 2) == "//") return true;
  // Every marker below holds a colon.
  const std::size_t colon = target.find(':');
  // A colon also proves target is not empty before target[0] is read.
  if (colon == std::string_view::npos) return false;
  if (IsAsciiLetter(target[0])) {
    std::size_t i = 1;
    while (i < colon &&
           (IsAsciiLetter(target[i]) ||
            (target[i] >= '0' && target[i] <= '9') || target[i] == '+' ||
            target[i] == '-' || target[i] == '.')) {
      ++i;
    }
    // A letter followed by letters, digits, "+", "-" or "." up to the first colon makes a scheme,
    // so "mailto:a" is external.
    if (i == colon) return true;
  }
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
  for (std::size_t i = pct; i < target.size(); ++i) {
    // An escape needs two hex digits, so "a%41%" becomes "aA%", the last "%" being copied as it
    // is.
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

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Appends the segments of `path` to `out` by the rules of path segments.
void AppendSegments(std::string_view path, std::string& out) {
  std::size_t begin = 0;
  // Looping through begin == size makes the text after the last separator a segment, and a
  // trailing separator yields an empty one, which is skipped.
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view segment = path.substr(begin, end - begin);
    // ".." drops the last written segment but never climbs past the start, so from "docs",
    // "../../a" gives "a".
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

void ResolveFromFolderInto(std::string_view folder, std::string_view target,
                           std::string& out) {
  out.clear();
  // From folder "docs\a", "../b/c.htm" gives "docs\b\c.htm", while "/b" ignores the folder and
  // gives "b".
  const bool from_root = !target.empty() && IsSeparator(target.front());
  const bool final_separator = !target.empty() && IsSeparator(target.back());
  // The folder has only segments that stay as they are.
  if (!from_root) out.assign(folder);
  AppendSegments(target, out);
  // A final separator survives as a backslash so the result still names a folder, unless nothing
  // is left.
  if (final_separator && !out.empty()) out += '\\';
}

void ResolveTargetPathInto(std::string_view page_path, std::string_view target,
                           std::string& out) {
  const std::size_t last = page_path.rfind('\\');
  ResolveFromFolderInto(last == std::string_view::npos
                            ? std::string_view()
                            : page_path.substr(0, last),
                        target, out);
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
  // A backslash or colon after the last dot means it belonged to a folder or drive, as in
  // "a.b\page". The match is case-sensitive.
  const std::string_view ext = path.substr(dot);
  if (ext.find_first_of("\\:") != std::string_view::npos) return false;
  return ext == ".php" || ext == ".htm" || ext == ".html";
}

namespace {

// The href as written, without its fragment.
std::string_view CleanHref(std::string_view href, std::string& scratch) {
  return StripFragment(WrittenHref(href, scratch));
}

// True when the path part of a local target ends in a "." or ".." segment,
// which names a folder as a final "/" does.
bool EndsInDotSegment(std::string_view target) {
  target = StripQuery(target);
  const std::size_t last = target.find_last_of("/\\");
  const std::string_view segment =
      last == std::string_view::npos ? target : target.substr(last + 1);
  return segment == "." || segment == "..";
}

}  // namespace

void HrefReader::SetPage(std::string_view page_path,
                         std::optional<std::string_view> base_href) {
  const std::size_t last = page_path.rfind('\\');
  folder_.assign(last == std::string_view::npos ? std::string_view()
                                                : page_path.substr(0, last));
  base_ = Base::kNone;
  if (!base_href) return;
  // A base read like a link of the page; an empty one names the page
  // itself, which changes nothing.
  const std::string_view target = CleanHref(*base_href, decoded_);
  std::string_view text;
  const HrefKind kind = ReadFromFolder(target, &text);
  // A base of only a fragment, such as "#x", leaves base_ at kNone.
  if (kind == HrefKind::kSelf) return;
  // Copied, since text may view buffers that later reads reuse.
  own_.assign(text);
  if (kind == HrefKind::kLocal) {
    // Resolution drops the final separator, so one is added back. Base "sub/." on folder "docs"
    // resolves to "docs\sub", becomes "docs\sub\", and the folder stays "docs\sub" rather than
    // "docs".
    if (EndsInDotSegment(target) && !own_.empty() && own_.back() != '\\') {
      own_ += '\\';
    }
    // Relative hrefs start in the folder that holds what the base names.
    base_ = Base::kLocal;
    const std::size_t folder_end = own_.rfind('\\');
    folder_.assign(own_, 0, folder_end == std::string::npos ? 0 : folder_end);
    return;
  }
  // Another site: relative hrefs follow the base up to its last "/", those
  // that begin with "/" its scheme and host.
  base_ = Base::kExternal;
  origin_.assign(OriginOf(own_));
  const std::string_view base = own_;
  const std::string_view path = StripQuery(base.substr(origin_.size()));
  const std::size_t slash = path.rfind('/');
  // A bare origin gets a "/" appended, and a base with neither origin nor slash is its own prefix.
  if (!origin_.empty() && slash == std::string_view::npos) {
    prefix_ = origin_ + "/";
  } else {
    prefix_.assign(base.substr(0, slash == std::string_view::npos
                                      ? base.size()
                                      : origin_.size() + slash + 1));
  }
  if (origin_.empty()) origin_ = own_;
}

HrefKind HrefReader::Joined(std::string_view a, std::string_view b,
                            std::string_view* text) {
  joined_.assign(a);
  joined_.append(b);
  *text = joined_;
  return HrefKind::kExternal;
}

HrefKind HrefReader::ResolveLocal(std::string_view target,
                                  std::string_view folder,
                                  std::string_view* text) {
  std::string_view local = StripQuery(target);
  // A target with nothing before its query, such as "?x", names the page itself.
  if (local.empty()) return HrefKind::kSelf;
  // Escapes are decoded only in local paths, so "a%20b.htm" finds "a b.htm".
  if (local.find('%') != std::string_view::npos) {
    DecodePercentEscapesInto(local, unescaped_);
    local = unescaped_;
  }
  ResolveFromFolderInto(folder, local, resolved_);
  *text = resolved_;
  return HrefKind::kLocal;
}

HrefKind HrefReader::ReadFromFolder(std::string_view target,
                                    std::string_view* text) {
  if (target.empty()) return HrefKind::kSelf;
  if (site_ != nullptr && !site_->empty()) {
    // The site's own addresses are local links, read from the site folder.
    std::optional<std::string_view> rest;
    if (AbsolutePrefixLength(target) > 0) {
      rest = site_->RestOfAbsolute(target);
    } else if (target.front() == '/' && site_->has_path()) {
      rest = site_->RestOfRootRelative(target);
      // Elsewhere on the site's server.
      if (!rest) return Joined(site_->origin(), target, text);
    }
    if (rest) {
      from_root_.assign(1, '/');
      from_root_.append(*rest);
      // The "/" makes the path resolve from the root, so the empty folder plays no part.
      return ResolveLocal(from_root_, {}, text);
    }
  }
  if (IsExternalTarget(target)) {
    *text = target;
    return HrefKind::kExternal;
  }
  return ResolveLocal(target, folder_, text);
}

HrefKind HrefReader::Read(std::string_view href, std::string_view* text) {
  const std::string_view target = CleanHref(href, decoded_);
  switch (base_) {
    case Base::kNone:
      return ReadFromFolder(target, text);
    case Base::kLocal: {
      // What names nothing but the page names the base's own target.
      const HrefKind kind = ReadFromFolder(target, text);
      if (kind != HrefKind::kSelf) return kind;
      *text = own_;
      return HrefKind::kLocal;
    }
    case Base::kExternal:
      break;
  }
  // Under an external base, an href naming only the page, such as "#top", names the base itself.
  if (target.empty()) {
    *text = own_;
    return HrefKind::kExternal;
  }
  if (site_ != nullptr) {
    if (const auto rest = site_->RestOfAbsolute(target)) {
      from_root_.assign(1, '/');
      from_root_.append(*rest);
      return ResolveLocal(from_root_, {}, text);
    }
  }
  if (IsExternalTarget(target)) {
    *text = target;
    return HrefKind::kExternal;
  }
  return Joined(target.front() == '/' ? origin_ : prefix_, target, text);
}

}  // namespace quillon
