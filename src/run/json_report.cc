/*
 * Writes the --report JSON document a piece at a time. AddPage keeps each page's facts compactly:
 * folders, lastmods and reasons are interned in shared_, and the rest of each location goes into
 * rests_. Next then walks the parts in their enum order (head, each list, summary), appending
 * items until a piece holds kPiece bytes. Between calls it keeps its place in part_, list_open_,
 * next_ and next_link_. Byte strings go out through AppendJsonMember, which adds a percent-encoded
 * "_bytes" member when the value is not valid UTF-8.
 */
#include "run/json_report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "text/byte_string.h"
#include "text/case_table.h"
#include "text/site_path.h"

namespace quillon {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// True when one of the eight bytes of `word` needs more than copying in a
// JSON string: a control character, a quote, a backslash or a byte from
// 0x80 up.
bool HasJsonSpecialByte(std::uint64_t word) {
  // Each byte of the word is tested in parallel. Or-ing in `word` marks bytes from 0x80 up;
  // subtracting 0x20 from every byte sets the high bit of bytes below 0x20; has_zero marks a byte
  // equal to zero once the word is xored with a quote or a backslash in every byte. A borrow can
  // only mark a byte after a byte that is itself special, so the yes-or-no answer holds.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto has_zero = [](std::uint64_t x) {
    return (x - kOnes) & ~x & kHighs;
  };
  return ((word | ((word - kOnes * 0x20) & ~word) |
           has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) &
          kHighs) != 0;
}

// The one-byte form of the same test, used to finish a run past the last whole word.
bool IsJsonPlainByte(unsigned char b) {
  return b >= 0x20 && b < 0x80 && b != '"' && b != '\\';
}

// Appends `value` as a JSON string (quotes included), each byte outside
// well-formed UTF-8 as U+FFFD; returns false when there was such a byte.
bool AppendJsonString(std::string& out, std::string_view value) {
  bool valid = true;
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    // Most bytes are printable ASCII other than the quote and the
    // backslash: they go out a run at a time, found eight at a time (2% of
    // the 100k row with --check --report).
    std::size_t plain = i;
    // Whole words are read with memcpy, which allows any alignment. The loop stops at the first
    // word holding a special byte, or when fewer than eight bytes remain.
    for (std::uint64_t word;
         plain + sizeof word <= value.size() &&
         (std::memcpy(&word, value.data() + plain, sizeof word),
          !HasJsonSpecialByte(word));
         plain += sizeof word) {
    }
    // Plain bytes are then taken one at a time, up to the first special byte, so a run ends
    // exactly there.
    while (plain < value.size() &&
           IsJsonPlainByte(static_cast<unsigned char>(value[plain]))) {
      ++plain;
    }
    // When bytes were found, the whole run is copied and the scan starts again after it.
    if (plain > i) {
      out.append(value.substr(i, plain - i));
      i = plain;
      continue;
    }
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      // A length of 0 means no well-formed sequence starts at i. Only that one byte is replaced
      // and skipped, so the next byte is read afresh; each bad byte gives one U+FFFD.
      const std::size_t n = Utf8SequenceLength(value, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        valid = false;
        ++i;
      } else {
        out.append(value.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return valid;
}

// Writes every byte of a value as a JSON string: unreserved ASCII and "/" as they are, anything
// else as "%" and two hex digits. A space becomes "%20" and byte 0xE9 becomes "%E9". No byte needs
// JSON escaping, since none of these is a quote or a backslash.
void AppendPercentBytes(std::string& out, std::string_view value) {
  out += '"';
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                       c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
}

void AppendNumberMember(std::string& out, std::string_view name,
                        std::uint64_t value) {
  out += '"';
  out.append(name);
  out += "\": ";
  // Twenty characters hold the largest 64-bit value (20 decimal digits), so to_chars always
  // succeeds here.
  char digits[20];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A piece is handed out once it holds this much.
constexpr std::size_t kPiece = 1 << 16;

}  // namespace

void AppendJsonMember(std::string& out, std::string_view name,
                      std::string_view value) {
  out += '"';
  out.append(name);
  out += "\": ";
  // The "_bytes" member follows only when the value held a byte outside well-formed UTF-8.
  if (!AppendJsonString(out, value)) {
    out += ", \"";
    out.append(name);
    out += "_bytes\": ";
    AppendPercentBytes(out, value);
  }
}

// The base address is copied into base_address_; `links` is held by reference.
JsonReport::JsonReport(std::string_view base_address, const CheckReport& links)
    : base_address_(base_address), links_(links) {}

void JsonReport::AddPage(std::optional<std::string_view> location,
                         std::optional<std::string_view> lastmod,
                         std::string_view no_entry) {
  // An interned id plus one, so 0 can stand for "none" in JsonPage.
  const auto share = [this](std::optional<std::string_view> text) {
    return text ? shared_.Intern(*text) + 1 : 0u;
  };
  // An empty reason is stored as 0, just like a missing lastmod.
  JsonPage page{
      0, StoredString(), share(lastmod),
      share(no_entry.empty() ? std::nullopt : std::optional(no_entry))};
  if (location) {
    // The location is split at FolderEnd. The part before the cut is interned, because pages of
    // one folder share it; only the rest is stored for each page.
    const std::size_t cut = FolderEnd(*location);
    page.folder = shared_.Intern(location->substr(0, cut)) + 1;
    page.rest = rests_.StoreString(location->substr(cut));
  }
  pages_.push_back(page);
}

void JsonReport::AppendPage(std::string& out, std::size_t page) {
  const JsonPage& facts = pages_[page];
  // A page index past the CheckReport's pages gets an empty path.
  AppendJsonMember(out, "path",
                   page < links_.page_count()
                       ? links_.Page(static_cast<std::uint32_t>(page))
                       : std::string_view());
  const auto member = [&](std::string_view name,
                          std::optional<std::string_view> text) {
    out += ", ";
    if (!text) {
      out += '"';
      out.append(name);
      out += "\": null";
    } else {
      AppendJsonMember(out, name, *text);
    }
  };
  const auto shared = [&](std::uint32_t id) {
    return id == 0 ? std::nullopt : std::optional(shared_.Get(id - 1));
  };
  std::optional<std::string_view> location;
  if (facts.folder != 0) {
    // The location is rebuilt in scratch_. The view is written out at once, before anything else
    // uses scratch_.
    scratch_.assign(shared_.Get(facts.folder - 1));
    scratch_.append(facts.rest.view());
    location = scratch_;
  }
  member("location", location);
  member("lastmod", shared(facts.lastmod));
  member("no_entry", shared(facts.no_entry));
}

void JsonReport::AppendPlace(std::string& out, const CheckReport::Link& link,
                             std::string_view href) const {
  AppendJsonMember(out, "page", links_.Page(link.page));
  out += ", ";
  AppendNumberMember(out, "line", link.line);
  out += ", ";
  AppendJsonMember(out, "href", href);
}

void JsonReport::AppendTarget(std::string& out, std::size_t target) {
  // Missing targets and external links share one item layout; only the lists they come from
  // differ.
  const bool missing = part_ == Part::kMissing;
  const std::vector<std::uint32_t>& targets =
      missing ? links_.missing_targets() : links_.external_links();
  const std::vector<CheckReport::Link>& links =
      missing ? links_.missing_links() : links_.external_link_places();
  const std::uint32_t link = targets[target];
  const std::string_view text = links_.ExternalLinkText(link);
  if (missing) {
    // A missing target is a path of the site: "/" separators, like pages.
    SitePath::SlashedInto(text, scratch_);
    AppendJsonMember(out, "target", scratch_);
  } else {
    AppendJsonMember(out, "target", text);
  }
  out += ", \"links\": [";
  // The links of a list are in target order, and next_link_ carries over from one target to the
  // next, even across pieces. So each link is visited once for the whole list, and targets must be
  // appended in order, as AppendItem does. Next sets next_link_ back to 0 when the part changes.
  for (bool first = true;
       next_link_ < links.size() && links[next_link_].target == target;
       ++next_link_, first = false) {
    if (!first) out += ", ";
    out += '{';
    // Most hrefs are the target's own text, read just now.
    const CheckReport::Link& place = links[next_link_];
    // The href mark with this link's id means the href is the target's own text, so it is not
    // rebuilt into href_scratch_.
    AppendPlace(out, place,
                place.href == (CheckReport::kCrawlLinkHref | link)
                    ? text
                    : links_.Href(place, href_scratch_));
    out += '}';
  }
  out += ']';
}

void JsonReport::AppendMismatch(std::string& out, std::size_t mismatch) {
  const CheckReport::Link& link = links_.mismatches()[mismatch];
  AppendPlace(out, link, links_.Href(link, href_scratch_));
  out += ", ";
  AppendJsonMember(out, "file", links_.MismatchFile(link));
}

void JsonReport::AppendFragment(std::string& out, std::size_t fragment) {
  const CheckReport::Link& link = links_.broken_fragments()[fragment];
  AppendPlace(out, link, links_.Href(link, href_scratch_));
  out += ", ";
  AppendJsonMember(out, "target", links_.NamedPage(link));
  out += ", ";
  AppendJsonMember(out, "fragment", links_.Fragment(link, href_scratch_));
}

void JsonReport::AppendResource(std::string& out, std::size_t resource) {
  const CheckReport::Link& link = links_.broken_resources()[resource];
  AppendJsonMember(out, "page", links_.Page(link.page));
  out += ", ";
  AppendNumberMember(out, "line", link.line);
  out += ", ";
  AppendJsonMember(out, "value", links_.Href(link, href_scratch_));
  out += ", ";
  AppendJsonMember(out, "tag", ResourceTagName(links_.Resource(link)));
  out += ", ";
  AppendJsonMember(out, "attribute",
                   ResourceAttributeName(links_.Resource(link)));
  out += ", ";
  // ResourcePath writes into scratch_, which no other member of this item uses.
  AppendJsonMember(out, "target", links_.ResourcePath(link, scratch_));
}

// The summary also closes the document: its last "}" ends the outer object opened in the head.
void JsonReport::AppendSummary(std::string& out) const {
  const CheckReport::Counts c = links_.counts();
  out += ",\n\"summary\": {";
  AppendNumberMember(out, "broken_links", c.broken_links);
  out += ", ";
  AppendNumberMember(out, "missing_targets", c.missing_targets);
  out += ", ";
  AppendNumberMember(out, "pages_with_broken_links", c.pages_with_broken_links);
  out += ", ";
  AppendNumberMember(out, "case_mismatches", c.case_mismatches);
  out += ", ";
  AppendNumberMember(out, "orphan_pages", c.orphan_pages);
  out += ", ";
  AppendNumberMember(out, "external_links", c.external_links);
  out += ", ";
  AppendNumberMember(out, "broken_fragments", c.broken_fragments);
  out += ", ";
  AppendNumberMember(out, "broken_resources", c.broken_resources);
  out += "}\n}\n";
}

// The head, summary and done parts have no items.
std::size_t JsonReport::ItemCount(Part part) const {
  switch (part) {
    case Part::kPages:
      return pages_.size();
    case Part::kMissing:
      return links_.missing_targets().size();
    case Part::kExternal:
      return links_.external_links().size();
    case Part::kMismatches:
      return links_.mismatches().size();
    case Part::kOrphans:
      return links_.orphans().size();
    case Part::kFragments:
      return links_.broken_fragments().size();
    case Part::kResources:
      return links_.broken_resources().size();
    default:
      return 0;
  }
}

std::string_view JsonReport::ListName(Part part) {
  switch (part) {
    case Part::kPages:
      return "pages";
    case Part::kMissing:
      return "missing_targets";
    case Part::kExternal:
      return "external_links";
    case Part::kMismatches:
      return "case_mismatches";
    case Part::kOrphans:
      return "orphan_pages";
    case Part::kFragments:
      return "broken_fragments";
    case Part::kResources:
      return "broken_resources";
    default:
      return {};
  }
}

void JsonReport::AppendItem(std::string& out, std::size_t item) {
  // The first item of a list has no leading comma.
  out += item == 0 ? "\n{" : ",\n{";
  switch (part_) {
    case Part::kPages:
      AppendPage(out, item);
      break;
    case Part::kMissing:
    case Part::kExternal:
      AppendTarget(out, item);
      break;
    case Part::kMismatches:
      AppendMismatch(out, item);
      break;
    case Part::kOrphans:
      AppendJsonMember(out, "path", links_.orphans()[item]);
      break;
    case Part::kFragments:
      AppendFragment(out, item);
      break;
    case Part::kResources:
      AppendResource(out, item);
      break;
    default:
      break;
  }
  out += '}';
}

bool JsonReport::Next(std::string& out) {
  out.clear();
  // The size is checked before each step, so a piece can go past kPiece by one item or one part.
  while (out.size() < kPiece && part_ != Part::kDone) {
    if (part_ == Part::kHead) {
      out += "{\n";
      AppendJsonMember(out, "base_address", base_address_);
    } else if (part_ == Part::kSummary) {
      AppendSummary(out);
    } else {
      // A list: its name, its items a piece's worth at a time, its end.
      const std::size_t count = ItemCount(part_);
      // A list's name is written only once, even when its items span several pieces.
      if (!list_open_) {
        out += ",\n\"";
        out.append(ListName(part_));
        out += "\": [";
        list_open_ = true;
      }
      while (next_ < count && out.size() < kPiece) AppendItem(out, next_++);
      // The list is unfinished: part_ stays as it is, so the next call goes on at next_ with the
      // name already written.
      if (next_ < count) break;
      // An empty list closes as "[]"; a filled one puts its "]" on a line of its own.
      out += count == 0 ? "]" : "\n]";
      list_open_ = false;
    }
    // Parts advance in enum order, and the item and link cursors start again at 0 for the new
    // part.
    part_ = static_cast<Part>(static_cast<int>(part_) + 1);
    next_ = next_link_ = 0;
  }
  // False only when the call reached kDone without writing anything; the call that writes the
  // summary still returns true.
  return !out.empty();
}

}  // namespace quillon
