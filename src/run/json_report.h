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

#include "run/check_report.h"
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
  // `links` (finished) must outlive this object.
  JsonReport(std::string_view base_address, const CheckReport& links);
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;

  // The next page of the page list (CheckReport::Page gives its path): its
  // sitemap location (nullopt when it has no url entry), its lastmod
  // (nullopt when none), and why it has no entry ("noindex", "canonical",
  // "excluded"; empty when it has one).
  void AddPage(std::optional<std::string_view> location,
               std::optional<std::string_view> lastmod,
               std::string_view no_entry);

  // Puts the next piece of the document in `piece`; false, with `piece`
  // empty, once the document is complete. Call after the last AddPage.
  bool Next(std::string& piece);

 private:
  // The document's lists, in order, between its head and its summary.
  enum class Part {
    kHead,
    kPages,
    kMissing,
    kExternal,
    kMismatches,
    kOrphans,
    kFragments,
    kResources,
    kSummary,
    kDone
  };
  // Pages written together share their lastmod, so lastmods and reasons
  // are kept once each, like the folder part of each location (up to its
  // last "/").
  struct JsonPage {
    // The location's folder part in shared_, plus one, and the rest in
    // rests_; 0 for no location.
    std::uint32_t folder;
    StoredString rest;
    std::uint32_t lastmod;  // in shared_, plus one; 0 for none
    std::uint32_t no_entry;
  };
  // The number of items of a list part, and its member's name.
  std::size_t ItemCount(Part part) const;
  static std::string_view ListName(Part part);
  // Appends item `item` of the current list part.
  void AppendItem(std::string& out, std::size_t item);
  void AppendPage(std::string& out, std::size_t page);
  // A target with its links, from next_link_ on.
  void AppendTarget(std::string& out, std::size_t target);
  void AppendMismatch(std::string& out, std::size_t mismatch);
  void AppendFragment(std::string& out, std::size_t fragment);
  void AppendResource(std::string& out, std::size_t resource);
  void AppendSummary(std::string& out) const;
  // Appends the page, line and href members of a link.
  void AppendPlace(std::string& out, const CheckReport::Link& link,
                   std::string_view href) const;

  std::string base_address_;
  const CheckReport& links_;
  Arena rests_;
  StringTable shared_;
  std::vector<JsonPage> pages_;
  Part part_ = Part::kHead;
  bool list_open_ = false;  // the current list's name is written
  std::size_t next_ = 0;    // item within the part
  std::size_t next_link_ = 0;
  std::string scratch_;       // for a location or a target
  std::string href_scratch_;  // for hrefs made from their links
};

}  // namespace quillon

#endif  // QUILLON_RUN_JSON_REPORT_H_
