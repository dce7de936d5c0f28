// The canonical links of a site name its pages by the address the site is
// served at. When they name it by another scheme or host than the base
// address (https:// where the base address says http://), the sitemap's
// locations and the pages disagree, and the base address is most likely
// wrong: this check finds the first page whose canonical link says so.
#ifndef QUILLON_RUN_CANONICAL_CHECK_H_
#define QUILLON_RUN_CANONICAL_CHECK_H_

#include <optional>
#include <string>
#include <string_view>

#include "crawl/crawl_events.h"
#include "crawl/href_reader.h"
#include "crawl/link_table.h"
#include "crawl/site_address.h"
#include "crawl/target_classifier.h"
#include "platform/site_folder.h"

namespace quillon {

class CanonicalAddressCheck final : public CrawlConsumer {
 public:
  // `site` must outlive this object; it is looked up on the walk's thread.
  CanonicalAddressCheck(SiteFolder& site, std::string_view base_address);

  // Notes the first page whose canonical link is an absolute http or https
  // URL (or a network-path reference) whose scheme or host differs from the
  // base address's (letter case ignored) and whose path names a page of
  // the site.
  void PageEntered(const EnteredPage& page) override;

  // The warning that names that page and the address its link uses; empty
  // when no page's canonical link differs so.
  const std::string& warning() const { return warning_; }

 private:
  SiteFolder& site_;
  std::string base_address_;
  SiteAddress address_;
  HrefReader reader_;
  std::optional<CrawlNames> names_;
  std::optional<TargetClassifier> classifier_;
  std::string warning_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_CANONICAL_CHECK_H_
