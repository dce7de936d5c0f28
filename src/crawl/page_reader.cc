#include "crawl/page_reader.h"

#include "crawl/page_loader.h"
#include "crawl/page_scanner.h"

namespace quillon {

void ParsePage(FileSystem& fs, const std::string& real_path,
               std::string_view page_path, ReadBuffer& buffer,
               HrefReader& reader, ParsedPage& out) {
  out.records.clear();
  out.failure = nullptr;
  try {
    out.mtime = fs.ReadFile(real_path, buffer);
    const std::string_view text =
        LoadPageTextWithBlanks(buffer.data(), buffer.size());
    ForEachAnchorHref(text, [&](std::string_view href) {
      std::string_view target;
      const HrefKind kind = reader.Read(href, page_path, &target);
      if (kind == HrefKind::kSelf) return;
      const auto length = static_cast<std::uint32_t>(target.size());
      out.records += static_cast<char>(kind);
      out.records.append(reinterpret_cast<const char*>(&length), sizeof length);
      out.records.append(target);
    });
  } catch (...) {
    out.failure = std::current_exception();
  }
}

void PageReadAhead::Post(const std::string& real_path,
                         std::string_view page_path) {
  // The slot is free: nobody reads it before it is published below.
  Slot& slot = slots_[posted_ % kSlots];
  slot.real_path = real_path;
  slot.page_path.assign(page_path);
  ++posted_;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.ready = false;
    published_ = posted_;
    wake = reader_waiting_ && published_ - claimed_ >= kWakeBatch;
  }
  if (wake) posted_or_closed_.notify_one();
}

bool PageReadAhead::OldestReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_ == released_ || slots_[released_ % kSlots].ready;
}

const ParsedPage& PageReadAhead::Oldest() {
  Slot& slot = slots_[released_ % kSlots];
  std::unique_lock<std::mutex> lock(mutex_);
  if (claimed_ == released_) {
    // The reading thread is behind, or not running: read the page here
    // rather than wait for it.
    ++claimed_;
    lock.unlock();
    ParsePage(fs_, slot.real_path, slot.page_path, crawl_parser_.buffer,
              crawl_parser_.reader, slot.page);
    return slot.page;
  }
  page_ready_.wait(lock, [&] { return slot.ready; });
  return slot.page;
}

void PageReadAhead::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  posted_or_closed_.notify_one();
}

void PageReadAhead::ReadUntilClosed() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (claimed_ == published_) {
      // Woken for a few pages at once: waking a thread costs about as much
      // as reading a page, and the crawl reads a page itself rather than
      // wait for one nobody has begun.
      reader_waiting_ = true;
      posted_or_closed_.wait(lock, [&] {
        return closed_ || published_ - claimed_ >= kWakeBatch;
      });
      reader_waiting_ = false;
    }
    if (closed_) return;
    Slot& slot = slots_[claimed_++ % kSlots];
    lock.unlock();
    ParsePage(fs_, slot.real_path, slot.page_path, reading_parser_.buffer,
              reading_parser_.reader, slot.page);
    lock.lock();
    slot.ready = true;
    page_ready_.notify_one();
  }
}

}  // namespace quillon
