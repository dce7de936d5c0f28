// The JSON report (--report): the pages found, the missing targets and the
// external links with every link to them, the letter-case mismatches, the
// orphan pages and the counts. The README documents its layout.
#ifndef QUILLON_RUN_JSON_REPORT_H_
#define QUILLON_RUN_JSON_REPORT_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/output_writer.h"
#include "run/link_report.h"

namespace quillon {

// Appends `"name": value` for the byte string `value`. Valid UTF-8 is
// written as a JSON string; otherwise each byte outside well-formed UTF-8
// is written as U+FFFD, and a member `"name_bytes"` follows with every byte
// of the value: ASCII letters, digits and - . _ ~ / as they are, every
// other byte as "%" and two upper-case hex digits.
void AppendJsonMember(std::string& out, std::string_view name,
                      std::string_view value);

// Builds the report, page by page and then the rest.
class JsonReport {
 public:
  explicit JsonReport(std::string_view base_address);

  // A page found: its path as on disk, its sitemap location (nullopt when it
  // has no url entry), its lastmod (nullopt when none), and why it has no
  // entry ("noindex", "canonical", "excluded"; empty when it has one).
  void AddPage(std::string_view path, std::optional<std::string_view> location,
               std::optional<std::string_view> lastmod,
               std::string_view no_entry);

  // The whole document, the rest taken from `report` (finished).
  OutputText Finish(const LinkReport& report);

 private:
  void Flush();

  OutputText text_;
  std::string out_;
  bool first_page_ = true;
};

}  // namespace quillon

#endif  // QUILLON_RUN_JSON_REPORT_H_
