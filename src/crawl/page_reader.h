// Reading a page and its hrefs, the part of the crawl that needs nothing but
// the file: any thread can do it.
#ifndef QUILLON_CRAWL_PAGE_READER_H_
#define QUILLON_CRAWL_PAGE_READER_H_

#include <cstring>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "crawl/link_target.h"
#include "crawl/page_meta.h"
#include "platform/file_system.h"

namespace quillon {

// One page read: its time stamp and what its hrefs say, in order, as
// records of a kind byte, a 32-bit length and the text; or the failure that
// reading it raised.
//
// A page parsed with lines also keeps, for each href, the line of its
// anchor and the href as written, so that the links can be located.
struct ParsedPage {
  std::int64_t mtime = 0;
  std::string file;  // the path on disk that was read
  PageMeta meta;
  std::string records;
  std::exception_ptr failure;
  bool with_lines = false;

  // Calls `f(kind, text)` for each record.
  template <typename F>
  void ForEachRecord(F f) const {
    ForEachLocatedRecord(
        [&](HrefKind kind, std::string_view text, std::uint32_t,
            std::string_view) { f(kind, text); });
  }
  // Calls `f(kind, text, line, href)` for each record; line 0 and an empty
  // href for a page parsed without lines.
  template <typename F>
  void ForEachLocatedRecord(F f) const;
};

// Reads the page at `real_path` (as on disk) whose crawl path is
// `page_path`, and reads its hrefs into `out`. Never throws: a failure is
// kept in `out`.
void ParsePage(FileSystem& fs, const std::string& real_path,
               std::string_view page_path, ReadBuffer& buffer,
               HrefReader& reader, ParsedPage& out, bool with_lines = false);

template <typename F>
void ParsedPage::ForEachLocatedRecord(F f) const {
  const std::string_view all(records);
  std::size_t at = 0;
  while (at < all.size()) {
    const auto kind = static_cast<HrefKind>(all[at]);
    std::uint32_t length;
    std::memcpy(&length, all.data() + at + 1, sizeof length);
    const std::string_view text = all.substr(at + 1 + sizeof length, length);
    at += 1 + sizeof length + length;
    std::uint32_t line = 0;
    std::string_view href;
    if (with_lines) {
      std::memcpy(&line, all.data() + at, sizeof line);
      std::memcpy(&length, all.data() + at + sizeof line, sizeof length);
      href = all.substr(at + sizeof line + sizeof length, length);
      at += sizeof line + sizeof length + length;
    }
    f(kind, text, line, href);
  }
}

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_READER_H_
