#include "crawl/page_reader.h"

#include <algorithm>
#include <optional>

#include "crawl/page_loader.h"
#include "crawl/page_scanner.h"
#include "text/byte_string.h"

namespace quillon {

namespace {

// The line of the byte at `offset`, counting forward from `*line_index`
// (the index in `line_starts` reached so far).
std::uint32_t LineOf(std::size_t offset,
                     const std::vector<std::uint32_t>& line_starts,
                     std::size_t* line_index) {
  while (*line_index < line_starts.size() &&
         line_starts[*line_index] <= offset) {
    ++*line_index;
  }
  return static_cast<std::uint32_t>(*line_index + 1);
}

// The fragment an href names, after its character references (made in
// `scratch`); empty for none.
std::string_view FragmentNamed(std::string_view href, std::string& scratch) {
  if (href.find('#') == std::string_view::npos) return {};
  return FragmentOf(WrittenHref(href, scratch));
}

}  // namespace

bool PageRedirects(FileSystem& fs, const std::string& real_path) {
  ReadBuffer buffer;
  try {
    fs.ReadFile(real_path, buffer);
  } catch (const Failure&) {
    return false;
  }
  const std::string_view text =
      LoadPageTextWithBlanks(buffer.data(), buffer.size(), nullptr);
  PageMeta meta;
  ForEachStartTag(text, [&meta](const StartTag& tag) {
    if (!meta.has_redirect && MayBeMetaTag(tag.name)) ReadMetaTag(tag, meta);
  });
  return meta.has_redirect;
}

namespace {

// The anchors' hrefs of a page parsed without lines: kind and text only.
template <typename SetPage>
void AppendAnchorRecords(std::string_view text, SetPage& set_page,
                         HrefReader& reader, ParsedPage& out) {
  ForEachAnchorHrefAt(
      text,
      [&](std::string_view href, const char*) {
        set_page();
        HrefRecord record;
        record.kind = reader.Read(href, &record.text);
        if (record.kind != HrefKind::kSelf) record.AppendTo(out.records, false);
      },
      &out.meta);
}

// Everything a page parsed with lines refers to, each with its line and
// its value as written; with `options.ids`, the ids of its elements too.
template <typename SetPage>
void AppendLocatedRecords(std::string_view text, const char* data,
                          const std::vector<std::uint32_t>& line_starts,
                          std::string_view page_path, SetPage& set_page,
                          HrefReader& reader, ParseOptions options,
                          ParsedPage& out) {
  thread_local std::vector<PageReference> references;
  ReadPageReferences(text, out.meta, references,
                     options.ids ? &out.ids : nullptr);
  set_page();
  bool ids_sorted = false;
  std::string written;  // scratch
  std::string decoded;  // scratch
  // References come in the order of the text, so their lines are counted
  // forward rather than searched for.
  std::size_t line_index = 0;
  for (const PageReference& reference : references) {
    HrefRecord record;
    record.source = reference.source;
    record.attribute = reference.attribute;
    record.kind = reader.Read(reference.value, &record.text);
    if (record.kind == HrefKind::kSelf) {
      // A fragment-only link names an element of the page itself, whose
      // ids are all at hand: one that names one is kept no further.
      if (!options.ids || reference.source != ReferenceSource::kAnchor) {
        continue;
      }
      const std::string_view fragment = FragmentNamed(reference.value, written);
      if (fragment.empty()) continue;
      if (!ids_sorted) {
        std::sort(out.ids.begin(), out.ids.end());
        ids_sorted = true;
      }
      if (FragmentNamesAnId(
              fragment,
              [&out](std::uint64_t hash) {
                return std::binary_search(out.ids.begin(), out.ids.end(), hash);
              },
              decoded)) {
        continue;
      }
      record.kind = HrefKind::kLocal;
      record.text = page_path;
    }
    // The files a page loads and the addresses it names elsewhere are
    // not checked; a redirect elsewhere is kept, as it drops the
    // fragment of a link to its page.
    if (record.kind == HrefKind::kExternal &&
        reference.source != ReferenceSource::kAnchor &&
        reference.source != ReferenceSource::kRedirect) {
      continue;
    }
    const auto offset = static_cast<std::size_t>(reference.at - data);
    record.line = LineOf(offset, line_starts, &line_index);
    record.href = reference.value;
    record.AppendTo(out.records, true);
  }
}

// The pages a page's canonical link and language alternates name, read
// like its links; an alternate on another site is no page of this one.
void ReadTagTargets(std::string_view page_path, HrefReader& reader,
                    ParsedPage& out) {
  if (out.meta.has_canonical) {
    std::string_view canonical;
    if (reader.Read(out.meta.canonical, &canonical) == HrefKind::kLocal) {
      out.canonical_path = canonical;
    }
  }
  for (const PageMeta::Alternate& alternate : out.meta.alternates) {
    std::string_view path;
    switch (reader.Read(alternate.href, &path)) {
      case HrefKind::kLocal:
        AppendAlternate(out.alternates, alternate.language, path);
        break;
      case HrefKind::kSelf:
        AppendAlternate(out.alternates, alternate.language, page_path);
        break;
      case HrefKind::kExternal:
        break;
    }
  }
}

}  // namespace

void ParsePage(FileSystem& fs, const std::string& real_path,
               std::string_view page_path, ReadBuffer& buffer,
               HrefReader& reader, ParsedPage& out, ParseOptions options) {
  const bool with_lines = options.with_lines;
  out.records.clear();
  out.ids.clear();
  out.failure = nullptr;
  out.with_lines = with_lines;
  out.file = real_path;
  out.meta.Clear();
  out.canonical_path.reset();
  out.alternates.clear();
  try {
    out.mtime = fs.ReadFile(real_path, buffer);
    // Line starts are kept per thread, like the buffer.
    thread_local std::vector<std::uint32_t> line_starts;
    const std::string_view text = LoadPageTextWithBlanks(
        buffer.data(), buffer.size(), with_lines ? &line_starts : nullptr);
    // The page's hrefs are read once the whole page is read, when its
    // <base> is known.
    bool page_set = false;
    const auto set_page = [&] {
      if (page_set) return;
      page_set = true;
      reader.SetPage(page_path,
                     out.meta.has_base
                         ? std::optional<std::string_view>(out.meta.base)
                         : std::nullopt);
    };
    if (with_lines) {
      AppendLocatedRecords(text, buffer.data(), line_starts, page_path,
                           set_page, reader, options, out);
    } else {
      AppendAnchorRecords(text, set_page, reader, out);
    }
    set_page();
    ReadTagTargets(page_path, reader, out);
  } catch (...) {
    out.failure = std::current_exception();
  }
}

void PageReadAhead::Post(const std::string& real_path,
                         std::string_view page_path) {
  // The slot is free: nobody reads it before it is published below.
  const std::uint32_t number = posted_++;
  Slot& slot = slots_[number % kSlots];
  slot.real_path = real_path;
  slot.page_path.assign(page_path);
  bool wake = false;
  {
    MutexLock lock(&mutex_);
    ready_[number % kSlots] = false;
    published_ = posted_;
    // Woken once: posts after this one find the reader already woken.
    wake = reader_waiting_ && published_ - claimed_ >= kWakeBatch;
    if (wake) reader_waiting_ = false;
  }
  if (wake) posted_or_closed_.Signal();
}

bool PageReadAhead::OldestReady() {
  MutexLock lock(&mutex_);
  return claimed_ == released_ || ready_[released_ % kSlots];
}

const ParsedPage& PageReadAhead::Oldest() {
  const std::uint32_t index = released_ % kSlots;
  {
    MutexLock lock(&mutex_);
    if (claimed_ != released_) {
      while (!ready_[index]) page_ready_.Wait();
      return slots_[index].page;
    }
    // The reading thread is behind, or not running: the page is read here
    // rather than waited for.
    ++claimed_;
  }
  Slot& slot = slots_[index];
  ParsePage(fs_, slot.real_path, slot.page_path, crawl_parser_.buffer,
            crawl_parser_.reader, slot.page, options_);
  return slot.page;
}

void PageReadAhead::Close() {
  {
    MutexLock lock(&mutex_);
    closed_ = true;
  }
  posted_or_closed_.Signal();
}

void PageReadAhead::ReadUntilClosed() {
  mutex_.Lock();
  for (;;) {
    if (claimed_ == published_) {
      // Woken for a few pages at once: waking a thread costs about as much
      // as reading a page, and the crawl reads a page itself rather than
      // wait for one nobody has begun.
      while (!closed_ && published_ - claimed_ < kWakeBatch) {
        reader_waiting_ = true;
        posted_or_closed_.Wait();
      }
      reader_waiting_ = false;
    }
    if (closed_) break;
    const std::uint32_t index = claimed_++ % kSlots;
    // The page is read without the lock, which the crawl needs meanwhile.
    mutex_.Unlock();
    Slot& slot = slots_[index];
    ParsePage(fs_, slot.real_path, slot.page_path, reading_parser_.buffer,
              reading_parser_.reader, slot.page, options_);
    mutex_.Lock();
    ready_[index] = true;
    page_ready_.Signal();
  }
  mutex_.Unlock();
}

}  // namespace quillon
