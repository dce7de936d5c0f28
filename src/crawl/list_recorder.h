// The page list and the link list, made from what the walk meets: each page
// entered is appended to the page list, and each link recorded (the first
// met of those equal under the case fold) goes into the link list.
#ifndef QUILLON_CRAWL_LIST_RECORDER_H_
#define QUILLON_CRAWL_LIST_RECORDER_H_

#include <cstdint>
#include <vector>

#include "crawl/crawl_events.h"
#include "crawl/link_table.h"
#include "text/string_list.h"

namespace quillon {

class ListRecorder final : public CrawlConsumer {
 public:
  // The link list keeps the links' texts where `names` keeps them: `names`
  // must outlive the list's items. The lists must outlive this object.
  ListRecorder(const CrawlNames& names, StringList& page_list,
               StringList& link_list)
      : names_(names), page_list_(page_list), link_list_(link_list) {}

  void WalkBegins(std::size_t pages) override {
    page_list_.Reserve(pages);
    links_.reserve(names_.links.key_count());
  }
  void PageEntered(const EnteredPage& page) override {
    page_list_.Add(page.entry);
  }
  void LinkMet(const MetLink& link) override {
    if (link.first && (link.kind == TargetKind::kExternal ||
                       link.kind == TargetKind::kMissing)) {
      links_.push_back(link.link);
    }
  }
  // The links go into the link list once the walk is over, in the order in
  // which they were first met.
  void WalkOver() override;

 private:
  const CrawlNames& names_;
  StringList& page_list_;
  StringList& link_list_;
  std::vector<std::uint32_t> links_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_LIST_RECORDER_H_
