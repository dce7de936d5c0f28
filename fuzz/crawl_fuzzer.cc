// A whole run over a small in-memory site whose page bytes come from the
// fuzzer. Checks: the run never fails on page content; sitemap.xml is
// well-formed UTF-8 XML; the link report is sorted and free of duplicates
// under the case fold; every page listed is lower-case, has a page extension
// and names an existing regular file; names and links that hold CR or LF
// add no line to the report, which has one line for each of its entries.
//
// The same site is then run again with --check and a JSON report, which
// change no output file. The report is a valid JSON document (RFC 8259,
// UTF-8) with every member the README documents, in its order; its counts
// agree with its lists and with the sitemap; its lists are in the order
// documented. Every --check line ends in LF and holds no other byte below
// 32, nor 127; the lines are
// the report's broken links, letter-case mismatches and orphan pages, and
// the summary line gives the report's counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/href_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/json_check.h"
#include "platform/fake_file_system.h"
#include "platform/site_folder.h"
#include "run/run_driver.h"
#include "text/byte_string.h"
#include "text/case_table.h"
#include "text/failure.h"
#include "text/string_list.h"

namespace {

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
         c == '-';
}

// A small XML checker for what the sitemap may hold: the declaration,
// elements with quoted attributes, text with the five entity references.
bool WellFormed(std::string_view xml) {
  for (std::size_t i = 0; i < xml.size();) {
    const auto c = static_cast<unsigned char>(xml[i]);
    if (c >= 0x80) {
      const std::size_t n = quillon::Utf8SequenceLength(xml, i);
      if (n == 0) return false;
      i += n;
      continue;
    }
    if (c < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    ++i;
  }
  const std::string_view decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (xml.substr(0, decl.size()) != decl) return false;
  std::vector<std::string_view> open;
  bool seen_root = false;
  std::size_t i = decl.size();
  while (i < xml.size()) {
    if (xml[i] == '<') {
      const std::size_t end = xml.find('>', i);
      if (end == std::string_view::npos) return false;
      std::string_view tag = xml.substr(i + 1, end - i - 1);
      if (!tag.empty() && tag[0] == '/') {
        if (open.empty() || tag.substr(1) != open.back()) return false;
        open.pop_back();
      } else {
        std::size_t n = 0;
        while (n < tag.size() && IsNameByte(tag[n])) ++n;
        if (n == 0) return false;
        if (open.empty() && seen_root) return false;
        // Attributes: name="value", separated by white space.
        std::size_t k = n;
        while (k < tag.size()) {
          if (tag[k] == ' ' || tag[k] == '\r' || tag[k] == '\n') {
            ++k;
            continue;
          }
          std::size_t m = k;
          while (m < tag.size() && IsNameByte(tag[m])) ++m;
          if (m == k || m + 1 >= tag.size() || tag[m] != '=' ||
              tag[m + 1] != '"') {
            return false;
          }
          const std::size_t close = tag.find('"', m + 2);
          if (close == std::string_view::npos) return false;
          if (tag.substr(m + 2, close - m - 2).find_first_of("<&") !=
              std::string_view::npos) {
            return false;
          }
          k = close + 1;
        }
        open.push_back(tag.substr(0, n));
        seen_root = true;
      }
      i = end + 1;
    } else if (xml[i] == '&') {
      bool known = false;
      for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (xml.substr(i, e.size()) == e) {
          known = true;
          i += e.size();
          break;
        }
      }
      if (!known) return false;
    } else {
      if (xml[i] == '>') return false;
      if (open.empty() && xml[i] != '\r' && xml[i] != '\n') return false;
      ++i;
    }
  }
  return open.empty() && seen_root;
}

std::int64_t CountOf(std::string_view text, std::string_view part) {
  std::int64_t n = 0;
  for (auto at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find("\r\n", begin);
    FUZZ_CHECK(end != std::string_view::npos);  // every line ends in CR LF
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 2;
  }
  return lines;
}

// The site: the input split at 0x1F bytes gives the files' contents, in
// the order of the names.
void AddSite(quillon::FakeFileSystem& fs, std::string_view input) {
  // No two names differ only in letter case: there, a lower-cased page
  // path may name another file than the one read (a unit test covers it).
  static const char* kNames[] = {"index.htm",
                                 "a.htm",
                                 "Docs/B.html",
                                 "Docs/c.php",
                                 "Docs/sub/index.html",
                                 "Quillon.ini",
                                 "a\r\n404 > x.htm",
                                 "Docs/l\nf.html",
                                 "cr\r.php"};
  std::size_t begin = 0;
  for (const char* name : kNames) {
    std::size_t end = input.find('\x1F', begin);
    if (end == std::string_view::npos) end = input.size();
    if (begin <= input.size()) {
      fs.AddFile(name, std::string(input.substr(begin, end - begin)));
    }
    begin = end + 1;
  }
  fs.AddFile("logo.png", "png");
  fs.AddFolder("empty");
  // Orphan pages, one of them with a name that is not UTF-8.
  fs.AddFile("Docs/Orphan.html", "<a href=\"../a.htm\">");
  fs.AddFile("old\xE9.htm", "");
}

quillon::RunOutcome Run(quillon::FakeFileSystem& fs, bool report) {
  quillon::ByteOrderCollation collation;
  quillon::RunOptions options;
  options.executable_path = "/opt/site/quillon";
  options.limits.max_entries = 3;  // splits as soon as there are four pages
  options.excludes = {"c.php"};
  if (report) {
    options.check = true;
    options.report = quillon::RunOptions::Report::kReturned;
  }
  try {
    return quillon::RunSite(fs, collation, options);
  } catch (const quillon::Failure& f) {
    std::fprintf(stderr, "run failed: %s\n", f.message().c_str());
    FUZZ_CHECK(false);
  }
  return {};
}

// The output files of a run, by name.
std::map<std::string, std::string> Outputs(const quillon::FakeFileSystem& fs) {
  std::map<std::string, std::string> files;
  for (const std::string name : {"sitemap.xml", "sitemap.txt"}) {
    if (fs.Has(name)) files[name] = fs.Contents(name);
  }
  for (int n = 1; fs.Has("sitemap-" + std::to_string(n) + ".xml"); ++n) {
    const std::string name = "sitemap-" + std::to_string(n) + ".xml";
    files[name] = fs.Contents(name);
  }
  return files;
}

using fuzz_json::Value;

bool IsPercentPlain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         c == '~' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower-case digits are not written
}

// `bytes` with every byte outside well-formed UTF-8 as U+FFFD.
std::string WithReplacements(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = fuzz_json::Utf8Length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = fuzz_json::Utf8Length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The members of `object`, less each NAME_bytes member, after checking that
// it stands right after the string NAME, spells the bytes of a string that
// is not UTF-8 and that NAME gives them with U+FFFD for the bytes outside
// UTF-8. `bytes` gets each string member's bytes.
std::vector<std::string> MemberNames(
    const Value& object, std::map<std::string, std::string>* bytes) {
  FUZZ_CHECK(object.kind == Value::Kind::kObject);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < object.members.size(); ++i) {
    const auto& [name, value] = object.members[i];
    if (value.kind != Value::Kind::kString) {
      names.push_back(name);
      continue;
    }
    const bool is_bytes =
        name.size() > 6 && name.compare(name.size() - 6, 6, "_bytes") == 0 &&
        i > 0 && object.members[i - 1].first == name.substr(0, name.size() - 6);
    if (!is_bytes) {
      names.push_back(name);
      if (bytes != nullptr) (*bytes)[name] = value.text;
      continue;
    }
    std::string decoded;
    const std::string& spelled = value.text;
    for (std::size_t k = 0; k < spelled.size(); ++k) {
      if (IsPercentPlain(spelled[k])) {
        decoded += spelled[k];
        continue;
      }
      FUZZ_CHECK(spelled[k] == '%' && k + 2 < spelled.size());
      const int high = HexValue(spelled[k + 1]);
      const int low = HexValue(spelled[k + 2]);
      FUZZ_CHECK(high >= 0 && low >= 0);
      const char byte = static_cast<char>(high * 16 + low);
      FUZZ_CHECK(!IsPercentPlain(byte));  // written as it is, not escaped
      decoded += byte;
      k += 2;
    }
    const std::string& shown = object.members[i - 1].second.text;
    FUZZ_CHECK(!IsUtf8(decoded));
    FUZZ_CHECK(shown == WithReplacements(decoded));
    if (bytes != nullptr) (*bytes)[names.back()] = decoded;
  }
  return names;
}

// Checks that `object` has exactly the members `layout`, in that order, and
// returns the bytes of its string members.
std::map<std::string, std::string> Layout(const Value& object,
                                          std::vector<std::string> layout) {
  std::map<std::string, std::string> bytes;
  FUZZ_CHECK(MemberNames(object, &bytes) == layout);
  return bytes;
}

const Value& Member(const Value& object, std::string_view name) {
  const Value* value = object.Find(name);
  FUZZ_CHECK(value != nullptr);
  return *value;
}

const std::vector<Value>& Items(const Value& object, std::string_view name) {
  const Value& value = Member(object, name);
  FUZZ_CHECK(value.kind == Value::Kind::kArray);
  return value.items;
}

std::uint64_t Count(const Value& value) {
  FUZZ_CHECK(value.kind == Value::Kind::kNumber && !value.text.empty() &&
             value.text.size() < 16);
  std::uint64_t n = 0;
  for (const char c : value.text) {
    FUZZ_CHECK(c >= '0' && c <= '9');
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  FUZZ_CHECK(value.text == std::to_string(n));  // no leading zeros
  return n;
}

bool IsStringOrNull(const Value& value) {
  return value.kind == Value::Kind::kString || value.kind == Value::Kind::kNull;
}

// A link's place: its page's bytes and its line.
struct Place {
  std::string page;
  std::uint64_t line = 0;
  bool operator<=(const Place& other) const {
    return page != other.page ? page < other.page : line <= other.line;
  }
};

// A text as the --check lines show it: every control byte written as %XX,
// independently of the program's own escaping.
std::string OnOneLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// A link of the report: its place and href, checked for its layout.
Place ReadLink(const Value& link, std::vector<std::string> layout,
               std::map<std::string, std::string>* bytes) {
  *bytes = Layout(link, std::move(layout));
  const std::uint64_t line = Count(Member(link, "line"));
  FUZZ_CHECK(line >= 1);
  return {(*bytes)["page"], line};
}

// The lines of a targets list ("missing_targets" or "external_links"):
// each target with its links, ordered by page and line.
std::vector<Place> CheckTargets(const std::vector<Value>& targets,
                                std::vector<std::string>* check_lines,
                                std::uint64_t* links) {
  std::vector<Place> first_links;
  for (const Value& target : targets) {
    Layout(target, {"target", "links"});
    const std::vector<Value>& list = Items(target, "links");
    FUZZ_CHECK(!list.empty());
    Place previous;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::map<std::string, std::string> bytes;
      const Place place = ReadLink(list[i], {"page", "line", "href"}, &bytes);
      if (i == 0) first_links.push_back(place);
      if (i > 0) FUZZ_CHECK(previous <= place);
      previous = place;
      if (check_lines != nullptr) {
        check_lines->push_back(OnOneLine(place.page) + ":" +
                               std::to_string(place.line) +
                               ": broken link: " + OnOneLine(bytes["href"]));
      }
      ++*links;
    }
  }
  return first_links;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    FUZZ_CHECK(end != std::string_view::npos);  // every line ends in LF
    lines.emplace_back(text.substr(begin, end - begin));
    // No byte that a terminal takes as a control: the line's own LF aside.
    for (const char c : lines.back()) {
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
    }
    begin = end + 1;
  }
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The JSON report and the --check lines of the second run. `page_lines`:
// sitemap.txt's page list, as written.
void CheckReport(const quillon::RunOutcome& outcome,
                 const std::vector<std::string_view>& page_lines) {
  FUZZ_CHECK(outcome.report != nullptr);
  std::string json;
  for (std::string piece; outcome.report->Next(piece);) json += piece;
  const std::optional<Value> document = fuzz_json::Reader(json).Document();
  FUZZ_CHECK(document.has_value());
  const Value& doc = *document;
  std::map<std::string, std::string> top =
      Layout(doc, {"base_address", "pages", "missing_targets", "external_links",
                   "case_mismatches", "orphan_pages", "broken_fragments",
                   "broken_resources", "summary"});
  FUZZ_CHECK(top["base_address"] == outcome.base_address);

  // Pages, in the order of sitemap.txt.
  const std::vector<Value>& pages = Items(doc, "pages");
  FUZZ_CHECK(pages.size() == page_lines.size());
  std::int64_t entries = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::map<std::string, std::string> bytes =
        Layout(pages[i], {"path", "location", "lastmod", "no_entry"});
    const Value& location = Member(pages[i], "location");
    const Value& no_entry = Member(pages[i], "no_entry");
    FUZZ_CHECK(IsStringOrNull(location));
    FUZZ_CHECK(IsStringOrNull(Member(pages[i], "lastmod")));
    FUZZ_CHECK(IsStringOrNull(no_entry));
    FUZZ_CHECK((location.kind == Value::Kind::kNull) ==
               (no_entry.kind != Value::Kind::kNull));
    if (no_entry.kind == Value::Kind::kString) {
      FUZZ_CHECK(no_entry.text == "noindex" || no_entry.text == "canonical" ||
                 no_entry.text == "redirect" || no_entry.text == "excluded");
    } else {
      ++entries;
    }
    const std::string listed =
        quillon::ReplaceAll(quillon::LowerCaseText(bytes["path"]), "/", "\\");
    FUZZ_CHECK(OnOneLine(listed) == page_lines[i]);
  }
  FUZZ_CHECK(entries == outcome.pages);

  // Missing targets and external links, with their links.
  std::vector<std::string> broken_lines;
  std::uint64_t broken_links = 0;
  const std::vector<Place> first_broken =
      CheckTargets(Items(doc, "missing_targets"), &broken_lines, &broken_links);
  for (std::size_t i = 1; i < first_broken.size(); ++i) {
    FUZZ_CHECK(first_broken[i - 1] <= first_broken[i]);
  }
  std::uint64_t external_places = 0;
  CheckTargets(Items(doc, "external_links"), nullptr, &external_places);
  std::vector<std::string> broken_pages;
  for (const Value& target : Items(doc, "missing_targets")) {
    for (const Value& link : Items(target, "links")) {
      broken_pages.push_back(Layout(link, {"page", "line", "href"})["page"]);
    }
  }
  std::sort(broken_pages.begin(), broken_pages.end());
  broken_pages.erase(std::unique(broken_pages.begin(), broken_pages.end()),
                     broken_pages.end());

  std::vector<std::string> mismatch_lines;
  const std::vector<Value>& mismatches = Items(doc, "case_mismatches");
  for (const Value& mismatch : mismatches) {
    std::map<std::string, std::string> bytes;
    const Place place =
        ReadLink(mismatch, {"page", "line", "href", "file"}, &bytes);
    mismatch_lines.push_back(
        OnOneLine(place.page) + ":" + std::to_string(place.line) +
        ": letter case differs: " + OnOneLine(bytes["href"]) + " names " +
        OnOneLine(bytes["file"]));
  }

  // Broken fragments and resources, each line as --check writes it.
  for (const Value& fragment : Items(doc, "broken_fragments")) {
    std::map<std::string, std::string> bytes;
    const Place place = ReadLink(
        fragment, {"page", "line", "href", "target", "fragment"}, &bytes);
    FUZZ_CHECK(!bytes["fragment"].empty());
    broken_lines.push_back(OnOneLine(place.page) + ":" +
                           std::to_string(place.line) +
                           ": broken fragment: " + OnOneLine(bytes["href"]));
  }
  for (const Value& resource : Items(doc, "broken_resources")) {
    std::map<std::string, std::string> bytes;
    const Place place = ReadLink(
        resource, {"page", "line", "value", "tag", "attribute", "target"},
        &bytes);
    broken_lines.push_back(OnOneLine(place.page) + ":" +
                           std::to_string(place.line) +
                           ": broken resource: " + OnOneLine(bytes["value"]));
  }

  std::vector<std::string> orphan_lines;
  std::string previous_orphan;
  const std::vector<Value>& orphans = Items(doc, "orphan_pages");
  for (std::size_t i = 0; i < orphans.size(); ++i) {
    const std::string path = Layout(orphans[i], {"path"})["path"];
    if (i > 0) FUZZ_CHECK(previous_orphan < path);  // in byte order
    previous_orphan = path;
    orphan_lines.push_back(OnOneLine(path) +
                           ": orphan page (no link reaches it)");
  }

  const Value& summary = Member(doc, "summary");
  Layout(summary, {"broken_links", "missing_targets", "pages_with_broken_links",
                   "case_mismatches", "orphan_pages", "external_links",
                   "broken_fragments", "broken_resources"});
  const std::uint64_t n = Count(Member(summary, "broken_links"));
  const std::uint64_t m = Count(Member(summary, "missing_targets"));
  const std::uint64_t p = Count(Member(summary, "pages_with_broken_links"));
  const std::uint64_t c = Count(Member(summary, "case_mismatches"));
  const std::uint64_t o = Count(Member(summary, "orphan_pages"));
  const std::uint64_t e = Count(Member(summary, "external_links"));
  const std::uint64_t f = Count(Member(summary, "broken_fragments"));
  const std::uint64_t r = Count(Member(summary, "broken_resources"));
  FUZZ_CHECK(n == broken_links && n + f + r == outcome.broken);
  FUZZ_CHECK(f == Items(doc, "broken_fragments").size());
  FUZZ_CHECK(r == Items(doc, "broken_resources").size());
  FUZZ_CHECK(m == Items(doc, "missing_targets").size());
  FUZZ_CHECK(p == broken_pages.size());
  FUZZ_CHECK(c == mismatches.size());
  FUZZ_CHECK(o == orphans.size());
  FUZZ_CHECK(e == Items(doc, "external_links").size());

  // The --check lines: the same entries, then the same counts.
  const std::vector<std::string> lines = SplitLines(outcome.check_text);
  FUZZ_CHECK(lines.size() == n + f + r + c + o + 1);
  const auto part = [&](std::size_t begin, std::size_t count) {
    return std::vector<std::string>(
        lines.begin() + static_cast<std::ptrdiff_t>(begin),
        lines.begin() + static_cast<std::ptrdiff_t>(begin + count));
  };
  const std::size_t b = n + f + r;
  FUZZ_CHECK(Sorted(part(0, b)) == Sorted(broken_lines));
  FUZZ_CHECK(Sorted(part(b, c)) == Sorted(mismatch_lines));
  FUZZ_CHECK(part(b + c, o) == orphan_lines);
  FUZZ_CHECK(lines.back() ==
             std::to_string(n) + " broken links to " + std::to_string(m) +
                 " missing targets on " + std::to_string(p) + " pages; " +
                 std::to_string(f) + " broken fragments; " + std::to_string(r) +
                 " broken resources; " + std::to_string(c) +
                 " letter-case mismatches; " + std::to_string(o) +
                 " orphan pages; " + std::to_string(e) +
                 " external links not checked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  quillon::FakeFileSystem fs;
  AddSite(fs, input);
  const quillon::RunOutcome outcome = Run(fs, false);
  FUZZ_CHECK(outcome.wrote);  // index.htm always exists
  FUZZ_CHECK(WellFormed(fs.Contents("sitemap.xml")));
  std::int64_t entries = CountOf(fs.Contents("sitemap.xml"), "<url>\r\n");
  for (int n = 1; fs.Has("sitemap-" + std::to_string(n) + ".xml"); ++n) {
    const std::string& part =
        fs.Contents("sitemap-" + std::to_string(n) + ".xml");
    FUZZ_CHECK(WellFormed(part));
    entries += CountOf(part, "<url>\r\n");
  }
  FUZZ_CHECK(entries == outcome.pages);

  const std::vector<std::string_view> lines = Lines(fs.Contents("sitemap.txt"));
  std::size_t i = 0;
  std::string_view previous;
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    FUZZ_CHECK(lines[i].substr(0, 6) == "404 > ");
    const std::string_view link = lines[i].substr(6);
    // A line break written as %0D or %0A sorts where the byte sorted, and
    // an external link may hold "%0D" as written: such pairs are passed
    // over.
    const bool escaped = link.find("%0") != std::string_view::npos ||
                         previous.find("%0") != std::string_view::npos;
    if (i > 0 && !escaped)
      FUZZ_CHECK(quillon::CompareFolded(previous, link) < 0);
    previous = link;
  }
  // Two empty lines end the links.
  FUZZ_CHECK(i + 1 < lines.size() && lines[i].empty() && lines[i + 1].empty());
  i += 2;
  quillon::SiteFolder site(fs);
  std::int64_t pages = 0;
  for (; i < lines.size(); ++i, ++pages) {
    // No file name here holds "%0D" or "%0A" of its own.
    const std::string name = quillon::ReplaceAll(
        quillon::ReplaceAll(lines[i], "%0D", "\r"), "%0A", "\n");
    FUZZ_CHECK(quillon::IsLowerCase(name));
    FUZZ_CHECK(quillon::HasPageExtension(name));
    FUZZ_CHECK(site.FileExists(name));
  }
  // Pages that say noindex or name another as canonical are found but have
  // no url entry.
  FUZZ_CHECK(outcome.pages <= pages);
  // One line for each entry, and the two empty ones.
  FUZZ_CHECK(static_cast<std::int64_t>(lines.size()) ==
             outcome.report_entries + 2);
  for (std::string_view line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
  }

  // The same site with --check and the JSON report: the same files.
  quillon::FakeFileSystem checked_fs;
  AddSite(checked_fs, input);
  const quillon::RunOutcome checked = Run(checked_fs, true);
  FUZZ_CHECK(checked.wrote);
  FUZZ_CHECK(Outputs(checked_fs) == Outputs(fs));
  FUZZ_CHECK(checked.pages == outcome.pages);
  const std::size_t first_page = lines.size() - static_cast<std::size_t>(pages);
  CheckReport(checked,
              std::vector<std::string_view>(
                  lines.begin() + static_cast<std::ptrdiff_t>(first_page),
                  lines.end()));
  return 0;
}
