// The JSON report (--report): the pages found, the missing targets and the
// external links with every link to them, the letter-case mismatches, the
// orphan pages and the counts. The README documents its layout.
//
// A large site's report runs to tens of megabytes, so it is made a piece at
// a time as it is written, never whole in memory.
#ifndef QUILLON_RUN_JSON_REPORT_H_
#define QUILLON_RUN_JSON_REPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/threads.h"
#include "run/link_report.h"
#include "text/arena.h"
#include "text/string_table.h"

namespace quillon {

// Appends `"name": value` for the byte string `value`. Valid UTF-8 is
// written as a JSON string; otherwise each byte outside well-formed UTF-8
// is written as U+FFFD, and a member `"name_bytes"` follows with every byte
// of the value: ASCII letters, digits and - . _ ~ / as they are, every
// other byte as "%" and two upper-case hex digits.
void AppendJsonMember(std::string& out, std::string_view name,
                      std::string_view value);

class JsonReport {
 public:
  // `links` (finished) must outlive this object. `threads` says whether a
  // large report is made on two threads; the document is the same.
  JsonReport(std::string_view base_address, const LinkReport& links,
             ThreadUse threads = ThreadUse::kAuto);
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;

  // The next page of the page list (LinkReport::Page gives its path): its
  // sitemap location (nullopt when it has no url entry), its lastmod
  // (nullopt when none), and why it has no entry ("noindex", "canonical",
  // "excluded"; empty when it has one).
  void AddPage(std::optional<std::string_view> location,
               std::optional<std::string_view> lastmod,
               std::string_view no_entry);

  // Puts the next piece of the document in `piece`; false, with `piece`
  // empty, once the document is complete. Call after the last AddPage.
  bool Next(std::string& piece);

  // The whole document at once (for tests and small sites).
  std::string Joined();

 private:
  enum class Part {
    kHead, kPages, kMissing, kExternal, kMismatches, kOrphans, kSummary, kDone
  };
  // Pages written together share their lastmod, so lastmods and reasons
  // are kept once each, like the folder part of each location (up to its
  // last "/").
  struct JsonPage {
    // The location's folder part (up to its last "/") in shared_, plus
    // one, and the rest in facts_; 0 for no location.
    std::uint32_t folder;
    StoredString rest;
    std::uint32_t lastmod;  // in shared_, plus one; 0 for none
    std::uint32_t no_entry;
  };
  // The location of `page`, put together in `room`.
  std::string_view Location(const JsonPage& page, std::string& room) const;
  // Appends the page, line and href members of `link`.
  void AppendPlace(std::string& out, const LinkReport::Link& link,
                   std::string& room) const;
  // Appends one page, or one target of the current part with its links
  // from `link` on; returns the link after them. `room` is scratch: the
  // halves of a batch are made on two threads, each with its own.
  void AppendPage(std::string& out, std::size_t page, std::string& room) const;
  std::size_t AppendTarget(std::string& out, std::size_t target,
                           std::size_t link, std::string& room) const;
  // The items [begin, end) of the current part; `link` and the result as
  // for AppendTarget.
  std::size_t AppendItems(std::string& out, std::size_t begin, std::size_t end,
                          std::size_t link, std::string& room) const;
  // The first link of `target` in the current part.
  std::size_t FirstLink(std::size_t target) const;
  // Appends items of the current part, which has `count`, from `next_` on:
  // up to a piece's worth one at a time, or a batch whose halves are made
  // side by side.
  void AppendSome(std::string& out, std::size_t count);

  // The items of a batch made on each thread. A large report's pieces are
  // whole batches, a few megabytes at most; a thread is started for each.
  static constexpr std::size_t kBatchHalf = 4096;

  std::string base_address_;
  const LinkReport& links_;
  Arena facts_;
  StringTable shared_;
  std::vector<JsonPage> pages_;
  Part part_ = Part::kHead;
  std::size_t next_ = 0;  // within the part
  std::size_t next_link_ = 0;
  ThreadUse threads_;
  std::string room_;  // for a location or a link report's text
  // What each thread writes while the halves of a batch are made, each on
  // cache lines of its own: threads writing to one line slow each other
  // down to less than one thread alone.
  struct Halves {
    alignas(64) std::string first_room;
    alignas(64) std::string second;  // the second half
    std::string second_room;
  };
  std::unique_ptr<Halves> halves_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_JSON_REPORT_H_
