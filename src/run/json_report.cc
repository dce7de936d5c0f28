#include "run/json_report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "text/byte_string.h"
#include "text/case_table.h"

namespace quillon {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// True when one of the eight bytes of `word` needs more than copying in a
// JSON string: a control character, a quote, a backslash or a byte from
// 0x80 up.
bool HasJsonSpecialByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  return ((word | ((word - kOnes * 0x20) & ~word) | has_zero(word ^ (kOnes * '"')) |
           has_zero(word ^ (kOnes * '\\'))) &
          kHighs) != 0;
}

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
    // backslash: they go out a run at a time, found eight at a time.
    std::size_t plain = i;
    for (std::uint64_t word;
         plain + sizeof word <= value.size() &&
         (std::memcpy(&word, value.data() + plain, sizeof word),
          !HasJsonSpecialByte(word));
         plain += sizeof word) {
    }
    while (plain < value.size() &&
           IsJsonPlainByte(static_cast<unsigned char>(value[plain]))) {
      ++plain;
    }
    if (plain > i) {
      out.append(value.substr(i, plain - i));
      i = plain;
      continue;
    }
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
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
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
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
  if (!AppendJsonString(out, value)) {
    out += ", \"";
    out.append(name);
    out += "_bytes\": ";
    AppendPercentBytes(out, value);
  }
}

JsonReport::JsonReport(std::string_view base_address, const LinkReport& links,
                       ThreadUse threads)
    : base_address_(base_address), links_(links), threads_(threads) {}

void JsonReport::AddPage(std::optional<std::string_view> location,
                         std::optional<std::string_view> lastmod,
                         std::string_view no_entry) {
  const auto share = [this](std::optional<std::string_view> text) {
    return text ? shared_.Intern(*text) + 1 : 0u;
  };
  JsonPage page{0, StoredString(), share(lastmod),
                share(no_entry.empty() ? std::nullopt : std::optional(no_entry))};
  if (location) {
    const std::size_t cut = FolderEnd(*location);
    page.folder = shared_.Intern(location->substr(0, cut)) + 1;
    page.rest = facts_.StoreString(location->substr(cut));
  }
  pages_.push_back(page);
}

std::string_view JsonReport::Location(const JsonPage& page,
                                      std::string& room) const {
  room.assign(shared_.Get(page.folder - 1));
  room.append(page.rest.view());
  return room;
}

void JsonReport::AppendPage(std::string& out, std::size_t page,
                            std::string& room) const {
  const JsonPage& facts = pages_[page];
  out += page == 0 ? "\n{" : ",\n{";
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
  member("location", facts.folder == 0
                         ? std::nullopt
                         : std::optional(Location(facts, room)));
  member("lastmod", shared(facts.lastmod));
  member("no_entry", shared(facts.no_entry));
  out += '}';
}

void JsonReport::AppendPlace(std::string& out, const LinkReport::Link& link,
                             std::string& room) const {
  AppendJsonMember(out, "page", links_.Page(link.page));
  out += ", ";
  AppendNumberMember(out, "line", link.line);
  out += ", ";
  AppendJsonMember(out, "href", links_.Text(link.href, room));
}

std::size_t JsonReport::AppendTarget(std::string& out, std::size_t target,
                                     std::size_t link,
                                     std::string& room) const {
  const bool missing = part_ == Part::kMissing;
  const std::vector<std::uint32_t>& targets =
      missing ? links_.missing_targets() : links_.external_links();
  const std::vector<LinkReport::Link>& links =
      missing ? links_.missing_links() : links_.external_link_places();
  out += target == 0 ? "\n{" : ",\n{";
  AppendJsonMember(out, "target", links_.Text(targets[target], room));
  out += ", \"links\": [";
  for (bool first = true; link < links.size() && links[link].target == target;
       ++link, first = false) {
    if (!first) out += ", ";
    out += '{';
    AppendPlace(out, links[link], room);
    out += '}';
  }
  out += "]}";
  return link;
}

std::size_t JsonReport::FirstLink(std::size_t target) const {
  const std::vector<LinkReport::Link>& links =
      part_ == Part::kMissing ? links_.missing_links()
                              : links_.external_link_places();
  // The links are grouped by target, in the targets' order.
  return static_cast<std::size_t>(
      std::partition_point(links.begin(), links.end(),
                           [target](const LinkReport::Link& link) {
                             return link.target < target;
                           }) -
      links.begin());
}

std::size_t JsonReport::AppendItems(std::string& out, std::size_t begin,
                                    std::size_t end, std::size_t link,
                                    std::string& room) const {
  for (std::size_t item = begin; item < end; ++item) {
    if (part_ == Part::kPages) {
      AppendPage(out, item, room);
    } else {
      link = AppendTarget(out, item, link, room);
    }
  }
  return link;
}

void JsonReport::AppendSome(std::string& out, std::size_t count) {
  const std::size_t left = count - next_;
  if (left >= 2 && UseSecondThread(threads_, left, 2 * kBatchHalf)) {
    // A batch, its halves made side by side and joined in order.
    const std::size_t half = std::min(kBatchHalf, left / 2);
    const std::size_t middle = next_ + half;
    const std::size_t end = middle + half;
    std::size_t next_link = 0;
    if (!halves_) halves_ = std::make_unique<Halves>();
    Halves& halves = *halves_;
    halves.second.clear();
    RunTasks(
        true,
        [&] {
          AppendItems(out, next_, middle, next_link_, halves.first_room);
        },
        [&] {
          const std::size_t link =
              part_ == Part::kPages ? 0 : FirstLink(middle);
          next_link = AppendItems(halves.second, middle, end, link,
                                  halves.second_room);
        });
    out += halves.second;
    next_ = end;
    next_link_ = next_link;
    return;
  }
  for (; next_ < count && out.size() < kPiece; ++next_) {
    next_link_ = AppendItems(out, next_, next_ + 1, next_link_, room_);
  }
}

bool JsonReport::Next(std::string& out) {
  out.clear();
  while (out.size() < kPiece) {
    switch (part_) {
      case Part::kHead:
        out += "{\n";
        AppendJsonMember(out, "base_address", base_address_);
        out += ",\n\"pages\": [";
        part_ = Part::kPages;
        next_ = 0;
        break;
      case Part::kPages:
        if (next_ == pages_.size()) {
          out += pages_.empty() ? "]" : "\n]";
          out += ",\n\"missing_targets\": [";
          part_ = Part::kMissing;
          next_ = next_link_ = 0;
          break;
        }
        AppendSome(out, pages_.size());
        break;
      case Part::kMissing:
        if (next_ == links_.missing_targets().size()) {
          out += next_ == 0 ? "]" : "\n]";
          out += ",\n\"external_links\": [";
          part_ = Part::kExternal;
          next_ = next_link_ = 0;
          break;
        }
        AppendSome(out, links_.missing_targets().size());
        break;
      case Part::kExternal:
        if (next_ == links_.external_links().size()) {
          out += next_ == 0 ? "]" : "\n]";
          out += ",\n\"case_mismatches\": [";
          part_ = Part::kMismatches;
          next_ = 0;
          break;
        }
        AppendSome(out, links_.external_links().size());
        break;
      case Part::kMismatches: {
        const auto& mismatches = links_.mismatches();
        if (next_ == mismatches.size()) {
          out += next_ == 0 ? "]" : "\n]";
          out += ",\n\"orphan_pages\": [";
          part_ = Part::kOrphans;
          next_ = 0;
          break;
        }
        const LinkReport::Link& link = mismatches[next_];
        out += next_ == 0 ? "\n{" : ",\n{";
        AppendPlace(out, link, room_);
        out += ", ";
        AppendJsonMember(out, "file", links_.Text(link.target, room_));
        out += '}';
        ++next_;
        break;
      }
      case Part::kOrphans: {
        const auto& orphans = links_.orphans();
        if (next_ == orphans.size()) {
          out += next_ == 0 ? "]" : "\n]";
          part_ = Part::kSummary;
          break;
        }
        out += next_ == 0 ? "\n{" : ",\n{";
        AppendJsonMember(out, "path", orphans[next_]);
        out += '}';
        ++next_;
        break;
      }
      case Part::kSummary: {
        const LinkReport::Counts c = links_.counts();
        out += ",\n\"summary\": {";
        AppendNumberMember(out, "broken_links", c.broken_links);
        out += ", ";
        AppendNumberMember(out, "missing_targets", c.missing_targets);
        out += ", ";
        AppendNumberMember(out, "pages_with_broken_links",
                           c.pages_with_broken_links);
        out += ", ";
        AppendNumberMember(out, "case_mismatches", c.case_mismatches);
        out += ", ";
        AppendNumberMember(out, "orphan_pages", c.orphan_pages);
        out += ", ";
        AppendNumberMember(out, "external_links", c.external_links);
        out += "}\n}\n";
        part_ = Part::kDone;
        break;
      }
      case Part::kDone:
        return !out.empty();
    }
  }
  return true;
}

std::string JsonReport::Joined() {
  std::string all;
  std::string piece;
  while (Next(piece)) all += piece;
  return all;
}

}  // namespace quillon
