// Passes what the walk reports to a consumer on another thread. The walk is one
// thread; a located report's work on each link it meets can go on beside it
// on a second core. The events are copied, texts included, into batches that
// pass through a small bounded queue, and are passed to the consumer in the
// same order, then its WalkOver.
#ifndef QUILLON_CRAWL_EVENT_RELAY_H_
#define QUILLON_CRAWL_EVENT_RELAY_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "crawl/crawl_events.h"
#include "platform/mutex.h"

namespace quillon {

class EventRelay final : public CrawlConsumer {
 public:
  // Which links to relay; pages are always relayed.
  using LinkFilter = bool (*)(const MetLink& link);

  // `consumer` must outlive this object; on the thread that calls Relay it
  // receives every page entered and the links `wanted` accepts.
  EventRelay(CrawlConsumer& consumer, LinkFilter wanted)
      : consumer_(consumer), wanted_(wanted) {}
  EventRelay(const EventRelay&) = delete;
  EventRelay& operator=(const EventRelay&) = delete;

  // The walk's side.
  void PageEntered(const EnteredPage& page) override;
  void LinkMet(const MetLink& link) override;
  void WalkOver() override;
  // Ends Relay without a WalkOver: call it when the walk fails.
  void Close() EXCLUDES(mutex_);

  // The other side: passes each event on to the consumer as it comes, then
  // WalkOver; returns once the walk is over or closed.
  void Relay() EXCLUDES(mutex_);

 private:
  // One event, in a few bytes: a page entered or a link met, its texts
  // one after another in the batch's text from `text_at` on.
  struct Event {
    static constexpr std::uint16_t kPage = 1, kNoindex = 2, kCanonical = 4,
                                   kFirst = 8, kHrefIsText = 16, kMismatch = 32,
                                   kCanonicalHref = 64, kRedirect = 128,
                                   kThroughFolder = 256, kFragmentMissing = 512,
                                   kRedirected = 1024;
    std::int64_t mtime;
    std::uint32_t number;  // the page's, or the page holding the link
    std::uint32_t link, key, line, file_id;
    std::uint32_t text_at;
    // A page's entry, file, canonical path, canonical href and alternates;
    // a link's href, file and named page.
    std::uint32_t sizes[5];
    std::uint16_t flags;
    std::uint8_t folder_text;  // 0, or the href's "../" count plus one
    TargetKind kind;
    ReferenceSource source;
    ResourceAttribute attribute;
  };
  struct Batch {
    std::vector<Event> events;
    std::string text;
  };
  static constexpr std::size_t kEvents = 4096;
  static constexpr std::size_t kQueued = 4;

  // Hands the batch being filled over to the other side; waits while the
  // queue is full.
  void Send() EXCLUDES(mutex_);
  // Appends `text` to the batch's texts; returns its size.
  std::uint32_t Keep(std::string_view text);
  // Passes the batch's events on to the consumer.
  void Pass(Batch& batch);

  CrawlConsumer& consumer_;
  LinkFilter wanted_;
  std::unique_ptr<Batch> filling_ = std::make_unique<Batch>();
  Mutex mutex_;
  CondVar sent_{&mutex_};
  CondVar taken_{&mutex_};
  std::deque<std::unique_ptr<Batch>> queue_ GUARDED_BY(mutex_);
  bool over_ GUARDED_BY(mutex_) = false;
  bool closed_ GUARDED_BY(mutex_) = false;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_EVENT_RELAY_H_
