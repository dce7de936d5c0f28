// Reading a page and its hrefs, the part of the crawl that needs nothing but
// the file: it can run on a second thread, ahead of the crawl.
#ifndef QUILLON_CRAWL_PAGE_READER_H_
#define QUILLON_CRAWL_PAGE_READER_H_

#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/crawl_events.h"
#include "crawl/href_reader.h"
#include "crawl/page_meta.h"
#include "crawl/page_references.h"
#include "platform/file_system.h"
#include "platform/mutex.h"

namespace quillon {

// One href of a page read, as ParsedPage keeps it: its kind, the text the
// reader made of it (the external link, or the resolved path), and for a
// page parsed with lines, where it comes from (an anchor, a file the page
// loads, ...), the line of its tag and the value as written.
struct HrefRecord {
  HrefKind kind = HrefKind::kSelf;
  std::string_view text;
  ReferenceSource source = ReferenceSource::kAnchor;
  ResourceAttribute attribute = ResourceAttribute::kNone;
  std::uint32_t line = 0;
  std::string_view href;

  // Appends the record to `out`: a kind byte, then the text with its
  // length before it, then with `located` the source and attribute bytes,
  // the line and the href with its length before it.
  void AppendTo(std::string& out, bool located) const {
    out += static_cast<char>(kind);
    AppendNumber(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
    if (!located) return;
    out += static_cast<char>(source);
    out += static_cast<char>(attribute);
    AppendNumber(out, line);
    AppendNumber(out, static_cast<std::uint32_t>(href.size()));
    out.append(href);
  }
  // The record that starts at `at` in `records`; moves `at` past it.
  static HrefRecord ReadAt(std::string_view records, std::size_t& at,
                           bool located) {
    HrefRecord record;
    record.kind = static_cast<HrefKind>(records[at++]);
    std::uint32_t length = ReadNumber(records, at);
    record.text = records.substr(at, length);
    at += length;
    if (located) {
      record.source = static_cast<ReferenceSource>(records[at++]);
      record.attribute = static_cast<ResourceAttribute>(records[at++]);
      record.line = ReadNumber(records, at);
      length = ReadNumber(records, at);
      record.href = records.substr(at, length);
      at += length;
    }
    return record;
  }

 private:
  static void AppendNumber(std::string& out, std::uint32_t n) {
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
  }
  static std::uint32_t ReadNumber(std::string_view records, std::size_t& at) {
    std::uint32_t n;
    std::memcpy(&n, records.data() + at, sizeof n);
    at += sizeof n;
    return n;
  }
};

// One page read: its time stamp and its hrefs in order, or the failure that
// reading it raised.
struct ParsedPage {
  std::int64_t mtime = 0;
  std::string file;  // the path on disk that was read
  PageMeta meta;
  // The path (backslash separators) that the page's canonical link names,
  // when it names a local one.
  std::optional<std::string> canonical_path;
  // The language alternates whose hrefs name local paths, packed (see
  // ForEachAlternate).
  std::string alternates;
  std::string records;  // HrefRecords, one after another
  // Parsed with lines: the hash of each element id (HashId), when ids are
  // read.
  std::vector<std::uint64_t> ids;
  std::exception_ptr failure;
  bool with_lines = false;

  // Calls `f(record)` for each href of the page, in order.
  template <typename F>
  void ForEachHref(F f) const {
    for (std::size_t at = 0; at < records.size();) {
      f(HrefRecord::ReadAt(records, at, with_lines));
    }
  }
};

// How pages are parsed: for the crawl's lists alone (their anchors), or
// with lines, for the link report: every reference with the line of its
// tag, and with `ids`, the page's element ids and the fragment-only links
// that name them.
struct ParseOptions {
  bool with_lines = false;
  bool ids = false;
};

// True when the page file at `real_path` (as FileSystem names it) holds a
// refresh <meta> tag that sends its reader to a URL. A file that cannot be
// read holds none. Safe to call beside the crawl's reading.
bool PageRedirects(FileSystem& fs, const std::string& real_path);

// Reads the page at `real_path` (as on disk) whose crawl path is
// `page_path`, and reads its hrefs into `out`. Never throws: a failure is
// kept in `out`.
void ParsePage(FileSystem& fs, const std::string& real_path,
               std::string_view page_path, ReadBuffer& buffer,
               HrefReader& reader, ParsedPage& out, ParseOptions options = {});

// Pages read and parsed ahead of need, up to kSlots at a time, and given
// back in the order posted. The crawl posts and takes pages; a second thread
// reads them in ReadUntilClosed. When nobody has begun the oldest page, the
// crawl reads it itself, so the crawl never waits for a thread that is not
// running: without one, it reads every page.
class PageReadAhead {
 public:
  static constexpr std::uint32_t kSlots = 16;

  // `fs` must outlive this object; its ReadFile must be safe to call from
  // two threads at once and while the crawl lists folders.
  // `options`: how the pages are parsed.
  // `site`: the site's address, for the readers of hrefs; it must outlive
  // this object.
  explicit PageReadAhead(FileSystem& fs, ParseOptions options = {},
                         const SiteAddress* site = nullptr)
      : fs_(fs),
        options_(options),
        crawl_parser_(site),
        reading_parser_(site) {}
  PageReadAhead(const PageReadAhead&) = delete;
  PageReadAhead& operator=(const PageReadAhead&) = delete;

  // The crawl's side; called from one thread only.

  // Pages posted and not yet released.
  std::uint32_t in_flight() const { return posted_ - released_; }
  bool HasFreeSlot() const { return in_flight() < kSlots; }
  // The number the next page posted will have: pages are numbered 0, 1, 2,
  // ... in the order posted.
  std::uint32_t next_number() const { return posted_; }

  // Starts reading a page; needs HasFreeSlot().
  void Post(const std::string& real_path, std::string_view page_path)
      EXCLUDES(mutex_);
  // True when Oldest would not wait: the oldest page not yet released has
  // been read, or nobody has begun it. Needs in_flight() > 0.
  bool OldestReady() EXCLUDES(mutex_);
  // The oldest page not yet released, read here when nobody has begun it,
  // else waited for; it stays valid until Release. Needs in_flight() > 0.
  const ParsedPage& Oldest() EXCLUDES(mutex_);
  // Hands the oldest page's slot back for another page.
  void Release() { ++released_; }
  // Ends ReadUntilClosed, once the page it reads, if any, is done. Call it
  // when the crawl is over, also when it fails.
  void Close() EXCLUDES(mutex_);

  // The reading side: reads the pages posted, in order, until Close.
  void ReadUntilClosed() EXCLUDES(mutex_);

 private:
  // Pages posted and not begun that wake a waiting reader.
  static constexpr std::uint32_t kWakeBatch = kSlots / 2;

  struct Slot {
    std::string real_path;
    std::string page_path;
    ParsedPage page;
  };
  // What one thread needs to parse pages.
  struct Parser {
    explicit Parser(const SiteAddress* site) : reader(site) {}
    ReadBuffer buffer;
    HrefReader reader;
  };
  FileSystem& fs_;
  ParseOptions options_;
  // Counts kept by the crawl's thread alone.
  std::uint32_t posted_ = 0;
  std::uint32_t released_ = 0;
  // A slot's paths are written by Post before the page is published, and
  // its page by whoever claimed it, before it is marked ready; the mutex
  // orders both for the other side.
  Mutex mutex_;
  CondVar posted_or_closed_{&mutex_};
  CondVar page_ready_{&mutex_};
  std::uint32_t published_ GUARDED_BY(mutex_) = 0;  // pages posted
  std::uint32_t claimed_ GUARDED_BY(mutex_) = 0;    // pages begun, in order
  bool ready_[kSlots] GUARDED_BY(mutex_) = {};      // by slot: page read
  bool closed_ GUARDED_BY(mutex_) = false;
  // True while ReadUntilClosed waits for kWakeBatch pages to read and
  // nobody has woken it yet.
  bool reader_waiting_ GUARDED_BY(mutex_) = false;
  Slot slots_[kSlots];
  Parser crawl_parser_;
  Parser reading_parser_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_READER_H_
