/*
 * Copies each page and each wanted link the walk reports into the batch being filled. An event
 * holds flags, numbers and the sizes of texts that are appended back to back to one string. Every
 * 4096 events, Send hands the batch to a queue of at most four and blocks the walk while the queue
 * is full. Relay, on the consumer's thread, takes batches in order, and Pass rebuilds each event
 * with views into its batch's text. Only the walk touches filling_, while the queue and the over
 * and closed flags are touched only under mutex_.
 */
#include "crawl/event_relay.h"

#include <utility>

#include "crawl/href_reader.h"

namespace quillon {

// Texts carry no separators, so only the returned size marks where one ends, and Pass must read
// them in the order they were kept.
std::uint32_t EventRelay::Keep(std::string_view text) {
  filling_->text.append(text);
  return static_cast<std::uint32_t>(text.size());
}

void EventRelay::PageEntered(const EnteredPage& page) {
  Event event{};
  event.flags = Event::kPage | (page.noindex ? Event::kNoindex : 0) |
                (page.canonical ? Event::kCanonical : 0) |
                (page.canonical_href ? Event::kCanonicalHref : 0) |
                (page.redirect ? Event::kRedirect : 0) |
                (page.through_folder ? Event::kThroughFolder : 0);
  event.number = page.number;
  event.mtime = page.mtime;
  // This event's texts start here: with 100 bytes already kept, a 12-byte entry takes bytes 100 to
  // 111 and an 11-byte file takes 112 to 122.
  event.text_at = static_cast<std::uint32_t>(filling_->text.size());
  event.sizes[0] = Keep(page.entry);
  event.sizes[1] = Keep(page.file);
  // An absent canonical keeps nothing and leaves size 0, and its flag tells Pass to skip it.
  event.sizes[2] = page.canonical ? Keep(*page.canonical) : 0;
  event.sizes[3] = page.canonical_href ? Keep(*page.canonical_href) : 0;
  event.sizes[4] = Keep(page.alternates);
  filling_->events.push_back(event);
  if (filling_->events.size() == kEvents) Send();
}

void EventRelay::LinkMet(const MetLink& link) {
  // A rejected link leaves no trace; pages are never filtered.
  if (!wanted_(link)) return;
  Event event{};
  event.flags = (link.first ? Event::kFirst : 0) |
                (link.href_is_text ? Event::kHrefIsText : 0) |
                (link.case_mismatch ? Event::kMismatch : 0) |
                (link.fragment_missing ? Event::kFragmentMissing : 0) |
                (link.redirected ? Event::kRedirected : 0);
  event.kind = link.kind;
  // Packs the flag and the climb into one byte: 0 when the href is not folder text, otherwise
  // climb plus one, so a climb of 2 is stored as 3.
  event.folder_text = static_cast<std::uint8_t>(
      link.href_is_folder_text ? link.folder_text_climb + 1 : 0);
  event.source = link.source;
  event.attribute = link.attribute;
  event.number = link.page;
  event.link = link.link;
  event.key = link.key;
  event.line = link.line;
  event.file_id = link.file_id;
  event.text_at = static_cast<std::uint32_t>(filling_->text.size());
  event.sizes[0] = Keep(link.href);
  event.sizes[1] = Keep(link.file);
  event.sizes[2] = Keep(link.named_page);
  filling_->events.push_back(event);
  if (filling_->events.size() == kEvents) Send();
}

void EventRelay::Send() {
  // The batch is swapped out before locking because filling_ belongs to the walk's thread alone,
  // which goes on with an empty batch.
  std::unique_ptr<Batch> full =
      std::exchange(filling_, std::make_unique<Batch>());
  MutexLock lock(&mutex_);
  while (queue_.size() >= kQueued && !closed_) taken_.Wait();
  // After Close the wait ends at once and the batch is still queued, though Relay no longer passes
  // it on.
  queue_.push_back(std::move(full));
  sent_.Signal();
}

void EventRelay::WalkOver() {
  // The partial batch is flushed first so its events are queued before over_ is set.
  if (!filling_->events.empty()) Send();
  {
    MutexLock lock(&mutex_);
    over_ = true;
  }
  sent_.Signal();
}

void EventRelay::Close() {
  {
    MutexLock lock(&mutex_);
    closed_ = true;
  }
  sent_.Signal();
  // Both are woken, since Relay may be waiting for a batch and the walk, in Send, for room.
  taken_.Signal();
}

void EventRelay::Pass(Batch& batch) {
  const std::string_view text = batch.text;
  for (const Event& event : batch.events) {
    std::size_t at = event.text_at;
    // Each call yields the next text and steps past it, mirroring the order of the Keep calls.
    const auto next = [&](std::uint32_t size) {
      const std::string_view piece = text.substr(at, size);
      at += size;
      return piece;
    };
    if ((event.flags & Event::kPage) != 0) {
      EnteredPage page;
      page.number = event.number;
      page.mtime = event.mtime;
      page.noindex = (event.flags & Event::kNoindex) != 0;
      page.entry = next(event.sizes[0]);
      page.file = next(event.sizes[1]);
      page.redirect = (event.flags & Event::kRedirect) != 0;
      page.through_folder = (event.flags & Event::kThroughFolder) != 0;
      if ((event.flags & Event::kCanonical) != 0)
        page.canonical = next(event.sizes[2]);
      if ((event.flags & Event::kCanonicalHref) != 0)
        page.canonical_href = next(event.sizes[3]);
      page.alternates = next(event.sizes[4]);
      consumer_.PageEntered(page);
    } else {
      MetLink link;
      link.page = event.number;
      link.kind = event.kind;
      link.link = event.link;
      link.key = event.key;
      link.first = (event.flags & Event::kFirst) != 0;
      link.line = event.line;
      link.href_is_text = (event.flags & Event::kHrefIsText) != 0;
      link.case_mismatch = (event.flags & Event::kMismatch) != 0;
      link.file_id = event.file_id;
      link.source = event.source;
      link.attribute = event.attribute;
      link.fragment_missing = (event.flags & Event::kFragmentMissing) != 0;
      link.redirected = (event.flags & Event::kRedirected) != 0;
      link.href_is_folder_text = event.folder_text != 0;
      link.folder_text_climb = static_cast<std::uint8_t>(
          event.folder_text ? event.folder_text - 1 : 0);
      link.href = next(event.sizes[0]);
      link.file = next(event.sizes[1]);
      link.named_page = next(event.sizes[2]);
      // The fragment is not carried in the event; it is recomputed here from the relayed href.
      if ((link.kind == TargetKind::kPage || link.redirected) &&
          link.source != ReferenceSource::kResource) {
        link.fragment = FragmentOf(link.href);
      }
      consumer_.LinkMet(link);
    }
  }
}

void EventRelay::Relay() {
  for (;;) {
    std::unique_ptr<Batch> batch;
    {
      MutexLock lock(&mutex_);
      while (queue_.empty() && !over_ && !closed_) sent_.Wait();
      // Closing wins over whatever is queued: Relay returns without passing it on and without
      // WalkOver.
      if (closed_) return;
      if (queue_.empty()) break;  // over, and everything passed on
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    // Signalled outside the lock so a walk blocked in Send can queue its next batch while this one
    // is passed on.
    taken_.Signal();
    Pass(*batch);
  }
  consumer_.WalkOver();
}

}  // namespace quillon
