#include "crawl/page_scanner.h"

#include <cstdint>
#include <string>
#include <vector>

#include "crawl/page_store.h"
#include "crawl/target_classifier.h"
#include "text/site_path.h"

namespace quillon {
namespace {

// The depth-first walk over the pages read: each page's targets in order, a
// new page entered at once; every page entered and every link met goes to
// the consumers as it comes.
class Walk {
 public:
  Walk(PageStore& store, TargetClassifier& classifier, const CrawlNames& names,
       const std::vector<CrawlConsumer*>& consumers)
      : store_(store),
        classifier_(classifier),
        names_(names),
        consumers_(consumers) {}

  void From(std::uint32_t start) {
    visited_.Set(classifier_.PageKey(start));
    Enter(start);
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const std::string_view targets = store_.Targets(frame.key);
      if (frame.at == targets.size()) {
        frames_.pop_back();
        continue;
      }
      const TargetRecord target = TargetRecord::At(targets.data() + frame.at);
      frame.at += TargetRecord::kBytes;
      MetLink link;
      link.page = frame.number;
      link.kind = target.kind();
      own_text_ = false;
      if (target.located()) Locate(targets, frame, link);
      std::uint32_t enter = kNoPage;
      bool enter_through_folder = false;
      switch (target.kind()) {
        case TargetKind::kExternal:
        case TargetKind::kMissing: {
          link.link = target.id();
          link.key = names_.links.Key(link.link);
          link.first = !recorded_.Test(link.key);
          if (link.first) recorded_.Set(link.key);
          // Most hrefs are their links' own texts, which the walk does not
          // read: reading each is a cache miss.
          link.href_is_text = own_text_;
          break;
        }
        case TargetKind::kPage: {
          const std::uint32_t key = classifier_.PageKey(target.id());
          link.first = !visited_.Test(key);
          if (link.first) {
            visited_.Set(key);
            enter = target.id();
            enter_through_folder = target.folder();
          }
          break;
        }
        default:
          break;
      }
      for (CrawlConsumer* consumer : consumers_) consumer->LinkMet(link);
      // The frame may move as the stack grows.
      if (enter != kNoPage) Enter(enter, enter_through_folder);
    }
  }

 private:
  static constexpr std::uint32_t kNoPage = ~std::uint32_t{0};

  // A page being walked, by its key, and how far its targets are taken.
  // The walk nests as deep as the links go: a chain of a million pages
  // has a million frames, so they are small.
  struct Frame {
    std::uint32_t key;
    std::uint32_t number;
    std::uint32_t at;
  };

  void Enter(std::uint32_t spelling, bool through_folder = false) {
    const PageStore::PageData data = store_.Enter(spelling);
    const std::uint32_t key = classifier_.PageKey(spelling);
    const PageStore::PageFacts facts = store_.Facts(key);
    EnteredPage page;
    page.number = entered_++;
    page.entry = classifier_.PageEntry(key);
    if (facts.file) {
      page.file = *facts.file;
    } else {
      SitePath::SlashedInto(page.entry, file_);
      page.file = file_;
    }
    page.mtime = data.mtime;
    page.noindex = facts.noindex;
    page.canonical = facts.canonical;
    page.canonical_href = facts.canonical_href;
    page.redirect = facts.redirect;
    page.through_folder = through_folder;
    page.alternates = facts.alternates;
    frames_.push_back({key, page.number, 0});
    for (CrawlConsumer* consumer : consumers_) consumer->PageEntered(page);
  }

  // Reads the LocationRecord that follows the target just taken.
  void Locate(std::string_view targets, Frame& frame, MetLink& link) {
    const LocationRecord location =
        LocationRecord::At(targets.data() + frame.at);
    frame.at += LocationRecord::kBytes;
    link.line = location.line();
    link.case_mismatch = location.case_mismatch();
    if (link.case_mismatch) {
      link.file_id = location.file();
      link.file = names_.files.Get(link.file_id);
    }
    own_text_ = location.href() == LocationRecord::Href::kOwnText;
    if (location.href() == LocationRecord::Href::kFollows) {
      link.href = targets.substr(frame.at, location.href_size());
      frame.at += location.href_size();
    }
  }

  PageStore& store_;
  TargetClassifier& classifier_;
  const CrawlNames& names_;
  const std::vector<CrawlConsumer*>& consumers_;
  std::vector<Frame> frames_;
  KeyFlags visited_;   // by page key
  KeyFlags recorded_;  // by link key
  std::uint32_t entered_ = 0;
  bool own_text_ = false;  // the link just located: its href is its text
  std::string file_;       // scratch
};

}  // namespace

void ScanPage(SiteFolder& site, std::string_view start_page,
              const CrawlOptions& options, CrawlNames& names,
              const std::vector<CrawlConsumer*>& consumers) {
  {
    TargetClassifier classifier(site, names);
    if (options.locate) classifier.KeepFoundFiles();
    const std::uint32_t start = classifier.PageSpelling(start_page);
    const SiteAddress address(options.base_address);
    PageStore store(site, classifier, options.locate, address);
    store.ReadAll(start, options.threads, options.pages_before_second_thread);
    if (options.after_reading) options.after_reading();
    for (CrawlConsumer* consumer : consumers) {
      consumer->WalkBegins(store.pages_read());
    }
    Walk(store, classifier, names, consumers).From(start);
  }
  // The crawl's tables are freed before the consumers finish what they make
  // of the walk, which then does not add to the crawl's peak of memory.
  names.links.StopAdding();
  for (CrawlConsumer* consumer : consumers) consumer->WalkOver();
}

}  // namespace quillon
