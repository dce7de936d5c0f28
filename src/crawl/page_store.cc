#include "crawl/page_store.h"

#include <limits>
#include <utility>

#include "crawl/href_reader.h"
#include "text/byte_string.h"
#include "text/case_table.h"
#include "text/failure.h"
#include "text/site_path.h"

namespace quillon {
namespace {

// A crawl too large for the records is, in effect, out of memory.
[[noreturn]] void ThrowTooLarge() {
  throw Failure(FailureKind::kOutOfMemory, "Out of memory");
}

}  // namespace

void PageStore::Keep(std::uint32_t spelling, const ParsedPage& parsed) {
  ++pages_read_;
  if (parsed.failure) {
    KeepFailure(spelling, parsed.failure);
    return;
  }
  ClassifyHrefs(parsed);
  if (locate_) JudgeMismatchesFromDisk(spelling, parsed);
  data_scratch_.assign(reinterpret_cast<const char*>(&parsed.mtime),
                       sizeof parsed.mtime);
  AppendTargets(data_scratch_);
  if (data_scratch_.size() > std::numeric_limits<std::uint32_t>::max()) {
    ThrowTooLarge();
  }
  const std::uint32_t key = classifier_.PageKey(spelling);
  Page& page = PageOf(key);
  page.spelling = spelling;
  page.data = data_.Store(data_scratch_).data();
  page.size = static_cast<std::uint32_t>(data_scratch_.size());
  KeepFacts(key, parsed);
}

void PageStore::ClassifyHrefs(const ParsedPage& parsed) {
  // A page's lookups go to tables far larger than the cache: they are
  // warmed all at once, so that their misses overlap, before any is made.
  // That is 4.5% of the 100k row's wall time, 3% of the heavy chain's.
  hrefs_.clear();
  local_hashes_.clear();
  external_hashes_.clear();
  parsed.ForEachHref([&](const HrefRecord& read) {
    const std::uint64_t hash = StringTable::Hash(read.text);
    hrefs_.push_back({read, hash, {}});
    if (read.kind == HrefKind::kLocal) local_hashes_.push_back(hash);
    if (read.kind == HrefKind::kExternal) external_hashes_.push_back(hash);
  });
  classifier_.WarmUp(local_hashes_, external_hashes_);
  for (Href& href : hrefs_) {
    href.target =
        classifier_.Classify(href.read.kind, href.read.text, href.hash);
    if (queueing_ && href.target.kind == TargetKind::kPage)
      Queue(href.target.id);
  }
}

void PageStore::JudgeMismatchesFromDisk(std::uint32_t spelling,
                                        const ParsedPage& parsed) {
  // The page was read under the letter case of the link that led to it; a
  // server resolves its links against its name on disk, and only a link
  // that fails there is a mismatch.
  if (classifier_.SpelledAsOnDisk(spelling)) return;
  page_on_disk_.clear();
  for (Href& href : hrefs_) {
    if (!href.target.case_mismatch) continue;
    if (page_on_disk_.empty() && FindRealPath(spelling, page_on_disk_)) {
      SitePath::BackslashedInto(std::string(page_on_disk_), page_on_disk_);
      recheck_reader_.SetPage(
          page_on_disk_, parsed.meta.has_base
                             ? std::optional<std::string_view>(parsed.meta.base)
                             : std::nullopt);
    }
    std::string_view text;
    if (!page_on_disk_.empty() &&
        recheck_reader_.Read(href.read.href, &text) == HrefKind::kLocal) {
      const ClassifiedTarget again =
          classifier_.Classify(HrefKind::kLocal, text);
      if (again.kind == href.target.kind) {
        // The walk goes on to the page the link led to; only whether it
        // is a mismatch, and of which file, comes from the name on disk.
        href.target.case_mismatch = again.case_mismatch;
        href.target.file = again.file;
      }
    }
  }
}

void PageStore::AppendTargets(std::string& out) {
  for (const Href& href : hrefs_) {
    const ClassifiedTarget& target = href.target;
    if (target.kind == TargetKind::kSelf) continue;
    const bool linked = target.kind == TargetKind::kMissing ||
                        target.kind == TargetKind::kExternal;
    const bool located = locate_ && (linked || target.case_mismatch);
    // Other files are kept only when they are mismatches.
    if (target.kind == TargetKind::kFile && !located) continue;
    if (target.id >= TargetRecord::kIds) ThrowTooLarge();
    TargetRecord(target.kind, target.id, located, target.folder).AppendTo(out);
    if (!located) continue;
    // What the anchor says, as the web reads its characters.
    std::string_view written = href.read.href;
    if (written.find('&') != std::string_view::npos) {
      DecodeCharacterReferencesInto(href.read.href, decoded_);
      written = decoded_;
    }
    written = TrimmedView(written);
    // A link's text is what the reader made of the href, lower-cased for a
    // missing target: most hrefs of links are that text.
    const bool own_text =
        linked && (target.kind == TargetKind::kExternal
                       ? written == href.read.text
                       : IsLowerCaseOf(written, href.read.text));
    if (written.size() >= (1u << 29)) ThrowTooLarge();
    LocationRecord(href.read.line, target.case_mismatch, target.file,
                   own_text ? LocationRecord::Href::kOwnText
                            : LocationRecord::Href::kFollows,
                   static_cast<std::uint32_t>(written.size()))
        .AppendTo(out);
    if (!own_text) out.append(written);
  }
}

void PageStore::KeepFacts(std::uint32_t key, const ParsedPage& parsed) {
  if (!SitePath::SameWithSlashes(parsed.file, classifier_.PageEntry(key))) {
    files_[key] = parsed.file;
  } else if (!files_.empty()) {
    files_.erase(key);
  }
  if (parsed.meta.noindex) {
    noindex_.Set(key);
  } else {
    noindex_.Clear(key);
  }
  if (parsed.canonical_path) {
    canonical_[key] = *parsed.canonical_path;
  } else if (!canonical_.empty()) {
    canonical_.erase(key);
  }
  if (parsed.meta.has_canonical) {
    canonical_hrefs_[key] = parsed.meta.canonical;
  } else if (!canonical_hrefs_.empty()) {
    canonical_hrefs_.erase(key);
  }
  if (parsed.meta.has_redirect) {
    redirect_.Set(key);
  } else {
    redirect_.Clear(key);
  }
  if (!parsed.alternates.empty()) {
    alternates_[key] = parsed.alternates;
  } else if (!alternates_.empty()) {
    alternates_.erase(key);
  }
}

PageStore::PageFacts PageStore::Facts(std::uint32_t key) const {
  PageFacts facts;
  if (!files_.empty()) {
    const auto file = files_.find(key);
    if (file != files_.end()) facts.file = file->second;
  }
  facts.noindex = noindex_.Test(key);
  if (!canonical_.empty()) {
    const auto canonical = canonical_.find(key);
    if (canonical != canonical_.end()) facts.canonical = canonical->second;
  }
  if (!canonical_hrefs_.empty()) {
    const auto href = canonical_hrefs_.find(key);
    if (href != canonical_hrefs_.end()) facts.canonical_href = href->second;
  }
  facts.redirect = redirect_.Test(key);
  if (!alternates_.empty()) {
    const auto alternates = alternates_.find(key);
    if (alternates != alternates_.end()) facts.alternates = alternates->second;
  }
  return facts;
}

void PageStore::KeepFailure(std::uint32_t spelling,
                            std::exception_ptr failure) {
  failures_.push_back(std::move(failure));
  Page& page = PageOf(classifier_.PageKey(spelling));
  page.spelling = spelling;
  page.data = nullptr;
  page.size = static_cast<std::uint32_t>(failures_.size() - 1);
}

bool PageStore::FindRealPath(std::uint32_t spelling, std::string& real) {
  const std::string_view path = classifier_.PagePath(spelling);
  if (classifier_.SpelledAsOnDisk(spelling)) {
    SitePath::SlashedInto(path, real);
    return true;
  }
  const std::optional<SiteFolder::PageFile> file = site_.FindPage(path);
  if (!file) return false;
  real = file->real_path();
  return true;
}

void PageStore::KeepNotFound(std::uint32_t spelling) {
  KeepFailure(spelling, std::make_exception_ptr(SiteFolder::NotFound(
                            classifier_.PagePath(spelling))));
}

void PageStore::ReadHere(std::uint32_t spelling) {
  if (!FindRealPath(spelling, real_path_)) {
    KeepNotFound(spelling);
    return;
  }
  ParsePage(site_.fs(), real_path_, classifier_.PagePath(spelling), buffer_,
            reader_, parsed_here_, locate_);
  Keep(spelling, parsed_here_);
}

void PageStore::ReadAll(std::uint32_t start, ThreadUse threads,
                        std::size_t pages_before_thread) {
  queueing_ = true;
  Queue(start);
  // A second thread reads and parses pages while this one classifies their
  // hrefs; when the thread has nothing ready, this one reads too. It is
  // started once the site proves larger than a few pages.
  for (std::size_t pages_read = 0;
       !queue_.empty() &&
       !UseSecondThread(threads, pages_read, pages_before_thread);
       ++pages_read) {
    const std::uint32_t spelling = queue_.front();
    queue_.pop_front();
    ReadHere(spelling);
  }
  if (!queue_.empty()) ReadQueuedAhead();
  queueing_ = false;
  std::deque<std::uint32_t>().swap(queue_);
  queued_ = KeyFlags();
  // The pages are left with the capacity they grew to: fitting them would copy
  // them all at the crawl's peak of memory.
}

void PageStore::ReadQueuedAhead() {
  PageReadAhead ahead(site_.fs(), locate_, &address_);
  std::uint32_t posted[PageReadAhead::kSlots];  // spellings, by slot
  const auto read_ahead = [&] {
    for (;;) {
      // Keep the thread supplied, leaving a lone page to this thread.
      while (!queue_.empty() && ahead.HasFreeSlot() &&
             (ahead.in_flight() > 0 || queue_.size() > 1)) {
        const std::uint32_t spelling = queue_.front();
        queue_.pop_front();
        if (!FindRealPath(spelling, real_path_)) {
          KeepNotFound(spelling);
          continue;
        }
        posted[ahead.next_number() % PageReadAhead::kSlots] = spelling;
        ahead.Post(real_path_, classifier_.PagePath(spelling));
      }
      if (ahead.in_flight() > 0 && (queue_.empty() || ahead.OldestReady())) {
        const ParsedPage& parsed = ahead.Oldest();
        Keep(posted[(ahead.next_number() - ahead.in_flight()) %
                    PageReadAhead::kSlots],
             parsed);
        ahead.Release();
        continue;
      }
      if (queue_.empty()) break;
      const std::uint32_t spelling = queue_.front();
      queue_.pop_front();
      ReadHere(spelling);
    }
  };
  RunTasks(
      true,
      [&] {
        // The reading thread ends when the crawl does, also on failure.
        try {
          read_ahead();
        } catch (...) {
          ahead.Close();
          throw;
        }
        ahead.Close();
      },
      [&] { ahead.ReadUntilClosed(); });
}

PageStore::PageData PageStore::Enter(std::uint32_t spelling) {
  const std::uint32_t key = classifier_.PageKey(spelling);
  if (key >= pages_.size() || pages_[key].spelling != spelling) {
    // Not read ahead, or read under another spelling, which may resolve
    // its links against a folder of another letter case.
    ReadHere(spelling);
  }
  const Page& page = pages_[key];
  if (page.data == nullptr) std::rethrow_exception(failures_[page.size]);
  PageData data;
  std::memcpy(&data.mtime, page.data, sizeof data.mtime);
  data.targets = std::string_view(page.data + sizeof data.mtime,
                                  page.size - sizeof data.mtime);
  return data;
}

}  // namespace quillon
