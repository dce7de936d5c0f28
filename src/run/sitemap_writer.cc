/*
 * Turns site pages into sitemap XML. It encodes base addresses and page paths into URIs, escapes
 * them for XML and formats modification times as time stamps. SitemapEntryMaker builds each url
 * entry from pieces it makes once per run. SitemapBuilder packs finished entries into files within
 * SitemapLimits, splitting into numbered files plus an index when they do not fit. The caller
 * makes entries, passes each to AddEntry and calls Finish once at the end. IsSitemapOutputName and
 * StaleSitemapNames recognise the files this writer produces in a folder listing.
 */
#include "run/sitemap_writer.h"

#include <algorithm>

#include <cstdio>

#include "crawl/href_reader.h"
#include "text/byte_string.h"
#include "text/case_table.h"
#include "text/failure.h"

namespace quillon {

const std::string_view kSitemapHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<urlset\r\n"
    "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\r\n"
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
    "xsi:schemaLocation=\"http://www.sitemaps.org/schemas/sitemap/0.9\r\n"
    "http://www.sitemaps.org/schemas/sitemap/0.9/sitemap.xsd\">";
const std::string_view kSitemapHeaderWithAlternates =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<urlset\r\n"
    "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\r\n"
    "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\"\r\n"
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
    "xsi:schemaLocation=\"http://www.sitemaps.org/schemas/sitemap/0.9\r\n"
    "http://www.sitemaps.org/schemas/sitemap/0.9/sitemap.xsd\">";
const std::string_view kSitemapClosing = "</urlset>";

namespace {

// Unlike the urlset headers, this one ends in CR LF, so Finish can append sitemap elements
// straight after it.
constexpr std::string_view kIndexHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<sitemapindex\r\n"
    "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"\r\n"
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\r\n"
    "xsi:schemaLocation=\"http://www.sitemaps.org/schemas/sitemap/0.9\r\n"
    "http://www.sitemaps.org/schemas/sitemap/0.9/siteindex.xsd\">\r\n";

// The match is exact and case-sensitive, so "sub/index.htm" or "Index.htm" is not a root index
// page.
bool IsRootIndexPage(std::string_view path) {
  return path == "index.htm" || path == "index.html" || path == "index.php";
}

constexpr std::string_view kLastModClosing = "</lastmod>\r\n";

// The blanks that HTML strips from an attribute value it reads as a token.
bool IsHtmlBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string Slashed(std::string_view text) {
  return ReplaceAll(text, "\\", "/");
}

constexpr char kHex[] = "0123456789ABCDEF";

// For example, byte 0xE9 gives "%E9": the high nibble 14 selects 'E' and the low nibble selects
// '9'.
void AppendPercentByte(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// The base address is a URL the user wrote: only the bytes that no URI can
// hold are encoded, and a "%" stays, as it starts an escape already there.
void AppendEncodedBaseAddress(std::string& out, std::string_view base) {
  for (const char ch : base) {
    const auto c = static_cast<unsigned char>(ch);
    // Space (32) and DEL (127) are encoded; '%' is in neither range nor the list, so it passes
    // through.
    if (c <= 32 || c >= 127 ||
        std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos) {
      AppendPercentByte(out, c);
    } else {
      out += ch;
    }
  }
}

// The bytes a page path keeps as they are in a location: RFC 3986's
// unreserved characters, its sub-delims, ":", "@" and the "/" separators.
struct PathBytes {
  // Built at compile time by the constexpr constructor; bytes 128 and up stay false, so they are
  // always percent-encoded.
  bool keep[256] = {};
  constexpr PathBytes() {
    for (int c = '0'; c <= '9'; ++c) keep[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) keep[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) keep[c] = true;
    for (const char c : std::string_view("-._~!$&'()*+,;=:@/")) {
      keep[static_cast<unsigned char>(c)] = true;
    }
  }
};
constexpr PathBytes kPathBytes;

void AppendEncodedPagePath(std::string& out, std::string_view page_path) {
  for (const char ch : page_path) {
    const auto c = static_cast<unsigned char>(ch);
    // Checked before the table because '\\' is not kept; otherwise a separator would become %5C.
    if (ch == '\\') {
      out += '/';
    } else if (kPathBytes.keep[c]) {
      out += ch;
    } else {
      AppendPercentByte(out, c);
    }
  }
}

// Text that XML 1.0 can hold as UTF-8: bytes outside well-formed UTF-8 and
// control characters other than tab, CR and LF become U+FFFD.
std::string ValidXmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool allowed = c >= 0x20 || c == '\t' || c == '\r' || c == '\n';
      // An ASCII byte is copied as is, or replaced by the three-byte UTF-8 form of U+FFFD.
      out += allowed ? text.substr(i, 1) : "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // A length of 0 counts as ill-formed. Only that one byte is then replaced, and scanning
    // resumes at the next byte, so each bad byte yields its own U+FFFD.
    const std::size_t n = Utf8SequenceLength(text, i);
    // U+FFFE and U+FFFF are no XML characters either.
    const std::string_view seq = text.substr(i, n);
    if (n == 0 || seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF") {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out += seq;
      i += n;
    }
  }
  return out;
}

}  // namespace

std::string FormatTimeStamp(const LocalTime& t) {
  char buffer[96];
  // An odd second is rounded down, so 37 becomes 36.
  const int second = t.second - t.second % 2;
  // The code treats utc_offset as seconds: -19800 gives 330 minutes, printed as "-05:30".
  const long offset_minutes =
      (t.utc_offset < 0 ? -t.utc_offset : t.utc_offset) / 60;
  // A negative year is printed as '-' plus its absolute value padded to four digits, so -44 gives
  // "-0044".
  std::snprintf(buffer, sizeof buffer,
                "%s%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                t.year < 0 ? "-" : "",
                static_cast<long long>(t.year < 0 ? -t.year : t.year), t.month,
                t.day, t.hour, t.minute, second, t.utc_offset < 0 ? '-' : '+',
                offset_minutes / 60, offset_minutes % 60);
  return buffer;
}

namespace {

// Fails when no time is known or ToLocalTime cannot convert it. The error names the file's real
// path when the folder can resolve it, else the path with forward slashes.
std::string Stamp(SiteFolder& site, std::string_view path,
                  std::optional<std::int64_t> mtime) {
  std::optional<LocalTime> local;
  if (mtime) local = ToLocalTime(*mtime);
  if (!local) {
    std::string shown = Slashed(path);
    if (auto real = site.RealFilePath(path)) shown = *real;
    throw Failure(FailureKind::kConvertError, "Invalid argument to date encode",
                  shown);
  }
  return FormatTimeStamp(*local);
}

}  // namespace

std::string FileStamp(SiteFolder& site, std::string_view path) {
  return Stamp(site, path, site.ModificationTime(path));
}

std::string TimeStamp(SiteFolder& site, std::string_view path,
                      std::int64_t mtime) {
  return Stamp(site, path, mtime);
}

namespace {

void AppendEscapedXml(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendEscapedXml(out, text);
  return out;
}

std::string EncodePagePath(std::string_view page_path) {
  std::string out;
  out.reserve(page_path.size() + 16);
  AppendEncodedPagePath(out, page_path);
  return out;
}

std::string EncodeLocation(std::string_view base_address,
                           std::string_view page_path) {
  std::string out;
  out.reserve(base_address.size() + page_path.size() + 16);
  AppendEncodedBaseAddress(out, base_address);
  AppendEncodedPagePath(out, page_path);
  return out;
}

SitemapEntryMaker::SitemapEntryMaker(std::string_view base_address,
                                     std::string_view change_frequency) {
  // A location is the encoded base address and the encoded page path, so
  // the base's part is made once.
  loc_ = "<url>\r\n<loc>";
  // An empty page path leaves only the encoded base. Escaping works byte by byte, so escaping the
  // base here and the page part later matches escaping the whole location.
  AppendEscapedXml(loc_, EncodeLocation(Slashed(base_address), {}));
  // middle_ starts with the lastmod closing tag, so an entry without a stamp can skip it by
  // offset.
  middle_ = kLastModClosing;
  middle_ += "<changefreq>";
  AppendEscapedXml(middle_, ValidXmlText(Slashed(change_frequency)));
  middle_ += "</changefreq>\r\n<priority>";
}

std::string_view SitemapEntryMaker::Entry(std::string_view page_path,
                                          std::string_view location_path,
                                          std::string_view stamp,
                                          std::string_view alternates) {
  // A root index page gets the bare base address as its location and priority 1.0; every other
  // page gets 0.5.
  const bool root_index = IsRootIndexPage(page_path);
  entry_ = loc_;
  if (!root_index) {
    encoded_.clear();
    // encoded_ is reused across calls so its buffer is not rebuilt for each entry.
    AppendEncodedPagePath(encoded_, location_path);
    AppendEscapedXml(entry_, encoded_);
  }
  if (stamp.empty()) {
    entry_ += "</loc>\r\n";
    // Starting at kLastModClosing.size() makes the copy begin at "<changefreq>", which leaves the
    // lastmod element out.
    entry_.append(middle_, kLastModClosing.size(), std::string::npos);
  } else {
    entry_ += "</loc>\r\n<lastmod>";
    AppendEscapedXml(entry_, stamp);
    entry_ += middle_;
  }
  entry_ += root_index ? "1.0" : "0.5";
  entry_ += "</priority>\r\n";
  // The alternates are copied as given, with no escaping; AppendAlternateLink has already escaped
  // them.
  entry_ += alternates;
  entry_ += "</url>";
  return entry_;
}

void AppendAlternateLink(std::string& out, std::string_view language,
                         std::string_view location) {
  // References are decoded before trimming, so an encoded blank at either end is trimmed as well.
  const std::string decoded = DecodeCharacterReferences(language);
  std::string_view trimmed = decoded;
  while (!trimmed.empty() && IsHtmlBlank(trimmed.front())) {
    trimmed.remove_prefix(1);
  }
  while (!trimmed.empty() && IsHtmlBlank(trimmed.back())) {
    trimmed.remove_suffix(1);
  }
  if (trimmed.empty()) return;
  out += "<xhtml:link rel=\"alternate\" hreflang=\"";
  AppendEscapedXml(out, ValidXmlText(trimmed));
  out += "\" href=\"";
  AppendEscapedXml(out, location);
  out += "\"/>\r\n";
}

std::string PageLocation(std::string_view base_address,
                         std::string_view page_path) {
  // Backslashes in the page path become "/" before encoding; the base gets the same treatment
  // below.
  const std::string page =
      IsRootIndexPage(page_path) ? std::string() : Slashed(page_path);
  return EncodeLocation(Slashed(base_address), page);
}

std::string PageLocation(std::string_view base_address,
                         std::string_view page_path,
                         std::string_view location_path) {
  return PageLocation(base_address,
                      IsRootIndexPage(page_path) ? page_path : location_path);
}

std::string BuildSitemapEntry(std::string_view base_address,
                              std::string_view change_frequency,
                              std::string_view page_path,
                              std::string_view stamp) {
  SitemapEntryMaker maker(base_address, change_frequency);
  // The maker's view dies with the maker, so it is copied into a string. For many entries, one
  // SitemapEntryMaker avoids rebuilding the shared parts each call.
  return std::string(maker.Entry(page_path, stamp));
}

SitemapBuilder::SitemapBuilder(std::string base_address, SitemapLimits limits,
                               HandOff hand_off, bool alternates)
    : base_address_(std::move(base_address)),
      limits_(limits),
      hand_off_(std::move(hand_off)),
      header_(alternates ? kSitemapHeaderWithAlternates : kSitemapHeader) {
  // A file is open from the start, so AddEntry always has one to fill.
  OpenFile();
}

void SitemapBuilder::OpenFile() {
  current_ = OutputText();
  current_.Append(header_);
  current_.Append("\r\n");
  // current_size_ counts bytes written so far, which AddEntry compares against max_bytes.
  current_size_ = header_.size() + 2;
  current_entries_ = 0;
}

void SitemapBuilder::CloseFile(bool more) {
  current_.Append(kSitemapClosing);
  current_.Append("\r\n");
  // A single file is sitemap.xml, named once it is known to be the only one.
  const bool numbered = more || !files_.empty();
  OutputFile file(numbered
                      ? "sitemap-" + std::to_string(files_.size() + 1) + ".xml"
                      : "sitemap.xml",
                  std::move(current_));
  // Only files closed before Finish go through hand_off_. The last file is kept as it is.
  files_.push_back(more && hand_off_ ? hand_off_(std::move(file))
                                     : std::move(file));
  OpenFile();
}

void SitemapBuilder::AddEntry(std::string_view entry) {
  // Room for "</urlset>" and its CR LF, 11 bytes, is reserved so the file stays within max_bytes
  // once closed.
  const std::size_t closing = kSitemapClosing.size() + 2;
  // An empty file always takes the entry, so one oversized entry gets a file of its own instead of
  // splitting without end. With max_entries 2, the third entry closes the file first.
  const bool full =
      current_entries_ > 0 &&
      (current_entries_ + 1 > limits_.max_entries ||
       current_size_ + entry.size() + 2 + closing > limits_.max_bytes);
  if (full) CloseFile(true);
  current_.Append(entry);
  current_.Append("\r\n");
  current_size_ += entry.size() + 2;
  ++current_entries_;
  ++entries_;
}

std::vector<OutputFile> SitemapBuilder::Finish() {
  CloseFile(false);
  std::vector<OutputFile> out = std::move(files_);
  // files_ is left empty and valid after the move.
  files_.clear();
  if (out.size() == 1) return out;
  std::string index(kIndexHeader);
  const std::string base = Slashed(base_address_);
  for (const OutputFile& file : out) {
    index += "<sitemap>\r\n<loc>";
    // Each index location is the base address followed by the file name, for example base plus
    // "sitemap-2.xml".
    index += EscapeXml(EncodeLocation(base, file.name));
    index += "</loc>\r\n</sitemap>\r\n";
  }
  index += "</sitemapindex>\r\n";
  // The index comes last and takes the name sitemap.xml, which no numbered file uses.
  out.emplace_back("sitemap.xml", std::move(index));
  return out;
}

bool IsSitemapOutputName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    // Only ASCII letters are folded.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "sitemap.xml" || lower == "sitemap.txt") return true;
  // 13 is the shortest such name: "sitemap-" (8 bytes), one digit and ".xml" (4 bytes).
  if (lower.size() < 13 || lower.compare(0, 8, "sitemap-") != 0 ||
      lower.compare(lower.size() - 4, 4, ".xml") != 0) {
    return false;
  }
  // The first non-digit after the prefix must be where ".xml" starts. Leading zeros pass here,
  // unlike in StaleSitemapNames.
  return lower.find_first_not_of("0123456789", 8) == lower.size() - 4;
}

std::vector<std::string> StaleSitemapNames(const std::vector<DirEntry>& names,
                                           std::size_t count) {
  std::vector<std::string> stale;
  for (const DirEntry& e : names) {
    std::string_view n = e.name;
    // This match is case-sensitive, and only plain files count.
    if (e.kind != EntryKind::kFile || n.substr(0, 8) != "sitemap-" ||
        n.size() < 13 || n.substr(n.size() - 4) != ".xml") {
      continue;
    }
    const std::string_view digits = n.substr(8, n.size() - 12);
    // At most nine digits keeps stoul within range. A leading zero is rejected, so
    // "sitemap-01.xml" is never reported.
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    // With count 3, sitemap-4.xml is reported and sitemap-3.xml is kept.
    if (std::stoul(std::string(digits)) > count) stale.emplace_back(n);
  }
  return stale;
}

}  // namespace quillon
