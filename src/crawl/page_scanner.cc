#include "crawl/page_scanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crawl/page_loader.h"
#include "crawl/page_reader.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "text/arena.h"
#include "text/byte_string.h"
#include "text/case_table.h"
#include "text/failure.h"

namespace quillon {
namespace {

constexpr std::uint32_t kNoSpelling = std::numeric_limits<std::uint32_t>::max();

// A target of a page as the walk takes it: a page (by spelling) or a link,
// kept in four bytes, the id shifted up and a low bit for a page. That holds
// ids below 2^31, far more strings than the tables can hold in memory.
class TargetRecord {
 public:
  static constexpr std::size_t kBytes = 4;
  static constexpr std::uint32_t kIds = 1u << 31;

  // REQUIRES: id < kIds.
  TargetRecord(bool page, std::uint32_t id) : bits_(id << 1 | (page ? 1u : 0u)) {}
  // The record stored at `p`.
  static TargetRecord At(const char* p) {
    TargetRecord record(false, 0);
    std::memcpy(&record.bits_, p, sizeof record.bits_);
    return record;
  }

  bool page() const { return (bits_ & 1) != 0; }
  std::uint32_t id() const { return bits_ >> 1; }
  void AppendTo(std::string& out) const {
    out.append(reinterpret_cast<const char*>(&bits_), sizeof bits_);
  }

 private:
  std::uint32_t bits_;
};
static_assert(sizeof(TargetRecord) == TargetRecord::kBytes);

// A crawl too large for the records is, in effect, out of memory.
[[noreturn]] void ThrowTooLarge() {
  throw Failure(FailureKind::kOutOfMemory, "Out of memory");
}

void AppendTarget(std::string& out, SortedTarget target) {
  if (target.id >= TargetRecord::kIds) ThrowTooLarge();
  TargetRecord(target.kind == TargetKind::kPage, target.id).AppendTo(out);
}

// True when `file` ("/" separators) is `entry` (backslashes) byte for byte.
bool SameAsEntry(std::string_view file, std::string_view entry) {
  if (file.size() != entry.size()) return false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] != entry[i] && !(file[i] == '/' && entry[i] == '\\')) {
      return false;
    }
  }
  return true;
}

// One flag per key, growing with the keys.
class KeyFlags {
 public:
  bool Test(std::uint32_t key) const { return key < flags_.size() && flags_[key]; }
  void Set(std::uint32_t key) {
    if (key >= flags_.size()) flags_.resize(key + 1 + flags_.size() / 2, false);
    flags_[key] = true;
  }
  void Clear(std::uint32_t key) {
    if (key < flags_.size()) flags_[key] = false;
  }

 private:
  std::vector<bool> flags_;
};

// Where the links of each page read stand, for an observer: the page's path
// on disk and, for each link it is told of, a record and the href's bytes.
// Kept apart from the pages' targets, so that it outlives the crawl's
// tables: the observer is told once they are freed.
class LocatedPages {
 public:
  // Replaces what is kept for the page `key`.
  void Keep(std::uint32_t key, std::string_view path, std::string_view records);
  // Tells `observer` of the pages `keys`, in that order, and of their
  // links.
  void Tell(const std::vector<std::uint32_t>& keys, const TargetSorter& sorter,
            CrawlObserver& observer) const;
  // Frees everything kept.
  void Clear() {
    arena_.Clear();
    std::vector<std::string_view>().swap(paths_);
    std::vector<std::string_view>().swap(records_);
  }

  // A link's record; its href follows, unless it is the link's own text.
  struct Link {
    std::uint32_t line;
    std::uint32_t id;  // the link (kMissing, kExternal) or the file found
    std::uint32_t href_size;
    TargetKind kind;
    bool href_is_text;
  };

 private:
  void TellPage(std::uint32_t key, const TargetSorter& sorter,
                CrawlObserver& observer) const;

  Arena arena_;
  std::vector<std::string_view> paths_;    // by key
  std::vector<std::string_view> records_;  // by key
};

void LocatedPages::Keep(std::uint32_t key, std::string_view path,
                        std::string_view records) {
  if (paths_.size() <= key) {
    paths_.resize(key + 1 + key / 2);
    records_.resize(paths_.size());
  }
  paths_[key] = arena_.Store(path);
  records_[key] = arena_.Store(records);
}

void LocatedPages::Tell(const std::vector<std::uint32_t>& keys,
                        const TargetSorter& sorter,
                        CrawlObserver& observer) const {
  // Pages are told in the order entered, not the order read, so each one's
  // path and records lie far from the last one's: they are fetched a few
  // pages ahead, the slots first, then what they point at, so that the
  // misses overlap.
  constexpr std::size_t kSlotsAhead = 8;
  constexpr std::size_t kBytesAhead = 6;
  const std::size_t n = keys.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kSlotsAhead < n) {
      __builtin_prefetch(&records_[keys[i + kSlotsAhead]]);
      __builtin_prefetch(&paths_[keys[i + kSlotsAhead]]);
    }
    if (i + kBytesAhead < n) {
      __builtin_prefetch(records_[keys[i + kBytesAhead]].data());
      __builtin_prefetch(paths_[keys[i + kBytesAhead]].data());
    }
    TellPage(keys[i], sorter, observer);
  }
}

void LocatedPages::TellPage(std::uint32_t key, const TargetSorter& sorter,
                            CrawlObserver& observer) const {
  const std::string_view page = paths_[key];
  observer.PageEntered(page);
  const std::string_view records = records_[key];
  std::size_t at = 0;
  while (at < records.size()) {
    Link link;
    std::memcpy(&link, records.data() + at, sizeof link);
    at += sizeof link;
    MetLink met;
    met.kind = link.kind;
    met.page = page;
    met.line = link.line;
    if (link.kind == TargetKind::kMissing || link.kind == TargetKind::kExternal) {
      met.target = sorter.LinkText(link.id);
      met.target_key = sorter.LinkKey(link.id);
    } else {
      met.case_mismatch = true;
      met.file = sorter.FoundFile(link.id);
    }
    if (link.href_is_text) {
      met.href = met.target;
    } else {
      met.href = records.substr(at, link.href_size);
      at += link.href_size;
    }
    observer.LinkMet(met);
  }
}

// The pages of a crawl, read and sorted. The site does not change during
// the run, so what a page links to does not depend on when it is read: the
// pages are read first, in whatever order keeps both threads busy, and the
// crawl then walks them depth first in memory. Only the visited test of a
// page and the duplicate test of a link depend on the moment; they are made
// in the walk.
class PageStore {
 public:
  PageStore(SiteFolder& site, TargetSorter& sorter)
      : site_(site), sorter_(sorter) {}

  // Keeps, for each page, its path on disk and where the links stand that
  // an observer is told of, in `located`.
  void Locate(LocatedPages& located) {
    located_ = &located;
    locating_ = true;
  }

  // Reads every page that can be reached from `start` (a spelling) through
  // pages not in `skip`, each under the first spelling met.
  void ReadAll(std::uint32_t start, const KeyFlags& skip, ThreadUse threads);

  // The page the crawl enters through `spelling`; read now when it has not
  // been read under that spelling. Returns its time stamp; throws the
  // failure of its read.
  std::int64_t Enter(std::uint32_t spelling);
  // The targets of a page entered, by its key.
  std::string_view Targets(std::uint32_t key) const {
    const Page& page = pages_[key];
    return {page.data + sizeof(std::int64_t), page.size - sizeof(std::int64_t)};
  }

  std::size_t pages_read() const { return pages_read_; }

  // The path on disk of the file read for a page entered, by key, when it is
  // not the page's entry with "/" for backslashes. The walk enters a page
  // once, so its facts are handed over rather than copied.
  std::optional<std::string> TakeFile(std::uint32_t key) {
    return Take(files_, key);
  }
  // What the robots <meta> and canonical <link> tags of a page entered say.
  bool Noindex(std::uint32_t key) const { return noindex_.Test(key); }
  std::optional<std::string> TakeCanonical(std::uint32_t key) {
    return Take(canonical_, key);
  }

 private:
  // Sorts the hrefs of a page read and keeps them; while reading ahead, new
  // pages it links to are queued.
  void Keep(std::uint32_t spelling, const ParsedPage& parsed);
  void KeepFailure(std::uint32_t spelling, std::exception_ptr failure);
  static std::optional<std::string> Take(
      std::unordered_map<std::uint32_t, std::string>& map, std::uint32_t key) {
    if (map.empty()) return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    std::optional<std::string> taken(std::move(it->second));
    map.erase(it);
    return taken;
  }
  // Keeps the failure of a page whose file is not there.
  void KeepNotFound(std::uint32_t spelling);
  void ReadHere(std::uint32_t spelling);
  // The path on disk of the page file `spelling` names; false when none.
  bool FindRealPath(std::uint32_t spelling, std::string& real);

  // What is known of a page read, by key: the spelling it was read under,
  // and its time stamp followed by its targets that matter for the lists,
  // or the failure of its read.
  struct Page {
    const char* data = nullptr;  // null for a failed read
    std::uint32_t size = 0;      // of data, or the failure's index
    std::uint32_t spelling = kNoSpelling;
  };
  Page& PageOf(std::uint32_t key) {
    if (key >= pages_.size()) pages_.resize(key + 1 + pages_.size() / 2);
    return pages_[key];
  }

  SiteFolder& site_;
  TargetSorter& sorter_;
  std::vector<Page> pages_;  // by key
  std::size_t pages_read_ = 0;
  std::vector<std::exception_ptr> failures_;
  // Most sites name their files in lower case, so the paths on disk are
  // kept only where they differ.
  std::unordered_map<std::uint32_t, std::string> files_;
  KeyFlags noindex_;
  std::unordered_map<std::uint32_t, std::string> canonical_;
  Arena targets_;
  std::string scratch_;
  struct Href {
    HrefKind kind;
    std::string_view text;
    std::uint64_t hash;
    std::uint32_t line;
    std::string_view href;  // as written, when located
  };
  std::vector<Href> hrefs_;  // of the page being kept
  std::vector<std::uint64_t> local_hashes_;     // scratch
  std::vector<std::uint64_t> external_hashes_;  // scratch
  // Reading ahead: pages to read, by spelling, and the keys queued.
  bool queueing_ = false;
  std::deque<std::uint32_t> queue_;
  KeyFlags queued_;
  std::string real_path_;  // scratch
  ParsedPage parsed_here_;
  ReadBuffer buffer_;
  HrefReader reader_;
  // When locating: where the links of the pages read stand.
  LocatedPages* located_ = nullptr;
  bool locating_ = false;
  std::string located_scratch_;
  std::string decoded_;  // scratch
  std::string page_on_disk_;  // of the page being kept, when needed
  HrefReader recheck_reader_;
};

void PageStore::Keep(std::uint32_t spelling, const ParsedPage& parsed) {
  ++pages_read_;
  if (parsed.failure) {
    KeepFailure(spelling, parsed.failure);
    return;
  }
  scratch_.assign(reinterpret_cast<const char*>(&parsed.mtime),
                  sizeof parsed.mtime);
  // The lookups of a page go to tables far larger than the cache, so the
  // page's hrefs are looked up together: the tables are warmed for all of
  // them a step at a time, and their misses overlap, before any is sorted.
  hrefs_.clear();
  parsed.ForEachLocatedRecord([&](HrefKind kind, std::string_view text,
                                  std::uint32_t line, std::string_view href) {
    hrefs_.push_back({kind, text, StringTable::Hash(text), line, href});
  });
  located_scratch_.clear();
  local_hashes_.clear();
  external_hashes_.clear();
  for (const Href& href : hrefs_) {
    if (href.kind == HrefKind::kLocal) local_hashes_.push_back(href.hash);
    if (href.kind == HrefKind::kExternal) external_hashes_.push_back(href.hash);
  }
  sorter_.WarmUp(local_hashes_, external_hashes_);
  page_on_disk_.clear();
  for (const Href& href : hrefs_) {
    const SortedTarget sorted = sorter_.SortRead(href.kind, href.text, href.hash);
    SortedTarget target = sorted;
    if (locating_ && target.case_mismatch && !sorter_.SpelledAsOnDisk(spelling)) {
      // The page was read under the letter case of the link that led to
      // it; a server resolves its links against its name on disk, and only
      // a link that fails there is a mismatch.
      if (page_on_disk_.empty() && FindRealPath(spelling, page_on_disk_)) {
        std::replace(page_on_disk_.begin(), page_on_disk_.end(), '/', '\\');
      }
      std::string_view text;
      if (!page_on_disk_.empty() &&
          recheck_reader_.Read(href.href, page_on_disk_, &text) ==
              HrefKind::kLocal) {
        const SortedTarget again = sorter_.SortRead(HrefKind::kLocal, text);
        if (again.kind == sorted.kind) target = again;
      }
    }
    if (locating_ && (target.kind == TargetKind::kMissing ||
                      target.kind == TargetKind::kExternal ||
                      target.case_mismatch)) {
      // What the anchor says, as the web reads its characters.
      std::string_view written = href.href;
      if (written.find('&') != std::string_view::npos) {
        decoded_.clear();
        DecodeCharacterReferencesInto(href.href, decoded_);
        written = decoded_;
      }
      written = TrimmedView(written);
      const bool linked = target.kind == TargetKind::kMissing ||
                          target.kind == TargetKind::kExternal;
      // The link's text is what the reader made of the href, lower-cased
      // for a missing target: compared here, where it is at hand, rather
      // than in the link table.
      const bool href_is_text =
          linked && (target.kind == TargetKind::kExternal
                         ? written == href.text
                         : IsLowerCaseOf(written, href.text));
      const LocatedPages::Link link{href.line, linked ? target.id : target.file,
                                    static_cast<std::uint32_t>(written.size()),
                                    target.kind, href_is_text};
      located_scratch_.append(reinterpret_cast<const char*>(&link), sizeof link);
      if (!href_is_text) located_scratch_.append(written);
    }
    switch (sorted.kind) {
      case TargetKind::kExternal:
      case TargetKind::kMissing:
        AppendTarget(scratch_, sorted);
        break;
      case TargetKind::kPage:
        AppendTarget(scratch_, sorted);
        if (queueing_) {
          const std::uint32_t key = sorter_.PageKey(sorted.id);
          if (!queued_.Test(key)) {
            queued_.Set(key);
            queue_.push_back(sorted.id);
          }
        }
        break;
      case TargetKind::kSelf:
      case TargetKind::kFile:
        break;
    }
  }
  const std::uint32_t key = sorter_.PageKey(spelling);
  if (!SameAsEntry(parsed.file, sorter_.PageEntry(key))) {
    files_[key] = parsed.file;
  } else if (!files_.empty()) {
    files_.erase(key);
  }
  if (parsed.meta.noindex) {
    noindex_.Set(key);
  } else {
    noindex_.Clear(key);
  }
  if (parsed.meta.has_canonical) {
    canonical_[key] = parsed.meta.canonical;
  } else if (!canonical_.empty()) {
    canonical_.erase(key);
  }
  Page& page = PageOf(key);
  page.spelling = spelling;
  if (scratch_.size() > std::numeric_limits<std::uint32_t>::max()) {
    ThrowTooLarge();
  }
  page.data = targets_.Store(scratch_).data();
  page.size = static_cast<std::uint32_t>(scratch_.size());
  // The file read is the page's file as on disk.
  if (locating_) located_->Keep(key, parsed.file, located_scratch_);
}


void PageStore::KeepFailure(std::uint32_t spelling, std::exception_ptr failure) {
  failures_.push_back(std::move(failure));
  Page& page = PageOf(sorter_.PageKey(spelling));
  page.spelling = spelling;
  page.data = nullptr;
  page.size = static_cast<std::uint32_t>(failures_.size() - 1);
}

bool PageStore::FindRealPath(std::uint32_t spelling, std::string& real) {
  const std::string_view path = sorter_.PagePath(spelling);
  if (sorter_.SpelledAsOnDisk(spelling)) {
    real.assign(path);
    std::replace(real.begin(), real.end(), '\\', '/');
    return true;
  }
  const std::optional<SiteFolder::PageFile> file = site_.FindPage(path);
  if (!file) return false;
  real = file->real_path();
  return true;
}

void PageStore::KeepNotFound(std::uint32_t spelling) {
  KeepFailure(spelling, std::make_exception_ptr(
                            SiteFolder::NotFound(sorter_.PagePath(spelling))));
}

void PageStore::ReadHere(std::uint32_t spelling) {
  if (!FindRealPath(spelling, real_path_)) {
    KeepNotFound(spelling);
    return;
  }
  ParsePage(site_.fs(), real_path_, sorter_.PagePath(spelling), buffer_,
            reader_, parsed_here_, locating_);
  Keep(spelling, parsed_here_);
}

void PageStore::ReadAll(std::uint32_t start, const KeyFlags& skip,
                        ThreadUse threads) {
  queued_ = skip;
  queued_.Set(sorter_.PageKey(start));
  queue_.push_back(start);
  queueing_ = true;
  // A second thread reads and parses pages while this one sorts their
  // hrefs; when the thread has nothing ready, this one reads too. By
  // default it is started once the site proves larger than a few pages.
  constexpr std::size_t kPagesBeforeThread = 32;
  for (std::size_t pages_read = 0;
       !queue_.empty() &&
       !UseSecondThread(threads, pages_read, kPagesBeforeThread);
       ++pages_read) {
    const std::uint32_t spelling = queue_.front();
    queue_.pop_front();
    ReadHere(spelling);
  }
  PageReadAhead ahead(site_.fs(), locating_);
  const auto read_ahead = [&] {
    std::uint32_t posted[PageReadAhead::kSlots];  // spellings, by slot
    for (;;) {
      // Keep the thread supplied, leaving a lone page to this thread.
      while (!queue_.empty() && ahead.HasRoom() &&
             (ahead.in_flight() > 0 || queue_.size() > 1)) {
        const std::uint32_t spelling = queue_.front();
        queue_.pop_front();
        if (!FindRealPath(spelling, real_path_)) {
          KeepNotFound(spelling);
          continue;
        }
        posted[ahead.next_number() % PageReadAhead::kSlots] = spelling;
        ahead.Post(real_path_, sorter_.PagePath(spelling));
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
  if (!queue_.empty()) {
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
  queueing_ = false;
  std::deque<std::uint32_t>().swap(queue_);
  queued_ = KeyFlags();
  // The pages are left with the room they grew by: fitting them would copy
  // them all at the crawl's peak.
}

std::int64_t PageStore::Enter(std::uint32_t spelling) {
  const std::uint32_t key = sorter_.PageKey(spelling);
  if (key >= pages_.size() || pages_[key].spelling != spelling) {
    // Not read ahead, or read under another spelling, which may resolve
    // its links against a folder of another letter case.
    ReadHere(spelling);
  }
  const Page& page = pages_[key];
  if (page.data == nullptr) std::rethrow_exception(failures_[page.size]);
  std::int64_t mtime;
  std::memcpy(&mtime, page.data, sizeof mtime);
  return mtime;
}

// What the walk tells as it goes, in its order: each page it enters and
// each link it records (the first met of its key). Each result the crawl
// gives is made by one consumer, so that a new result is a new consumer
// rather than a change to the walk.
class WalkConsumer {
 public:
  virtual ~WalkConsumer() = default;
  // The page `key` entered, with the time stamp of its file; it has `index`
  // in the page list, which may lack the start page.
  virtual void PageEntered(std::uint32_t key,
                           std::optional<std::size_t> index,
                           std::int64_t mtime) = 0;
  // A link recorded, by id.
  virtual void LinkRecorded(std::uint32_t /*link*/) {}
  // The walk is over and the crawl's tables are freed but for the links.
  virtual void WalkOver() {}
};

// The time stamps of the pages, one per page list entry.
class PageTimes final : public WalkConsumer {
 public:
  explicit PageTimes(std::vector<std::optional<std::int64_t>>& times)
      : times_(times) {}
  void PageEntered(std::uint32_t, std::optional<std::size_t> index,
                   std::int64_t mtime) override {
    if (!index) return;
    if (*index >= times_.size()) times_.resize(*index + 1);
    times_[*index] = mtime;
  }

 private:
  std::vector<std::optional<std::int64_t>>& times_;
};

// What the pages' files and tags say, by index in the page list.
class PageFactsKept final : public WalkConsumer {
 public:
  PageFactsKept(PageStore& store, PageFacts& facts)
      : store_(store), facts_(facts) {}
  void PageEntered(std::uint32_t key, std::optional<std::size_t> index,
                   std::int64_t) override {
    if (!index) return;
    if (auto file = store_.TakeFile(key)) {
      facts_.files.emplace_back(*index, std::move(*file));
    }
    if (store_.Noindex(key)) facts_.noindex.push_back(*index);
    if (auto href = store_.TakeCanonical(key)) {
      facts_.canonical.emplace_back(*index, std::move(*href));
    }
  }

 private:
  PageStore& store_;
  PageFacts& facts_;
};

// The link list: links go in when the crawl is over, in the order in which
// they were first met. The list comes out the same; it takes over the
// links' texts as the crawl stored them, rather than copying them, once the
// crawl no longer adds links.
class RecordedLinks final : public WalkConsumer {
 public:
  RecordedLinks(TargetSorter& sorter, StringList& link_list)
      : sorter_(sorter), link_list_(link_list) {
    // Each link is recorded at most once: room for all of them, rather than
    // doubling as they come.
    links_.reserve(sorter.link_key_count());
  }
  void PageEntered(std::uint32_t, std::optional<std::size_t>,
                   std::int64_t) override {}
  void LinkRecorded(std::uint32_t link) override { links_.push_back(link); }
  void WalkOver() override {
    // Each link recorded has a folded form of its own, so they go in as one
    // round; the list sorts them when it is next read. They are handed over
    // a share at a time, into room made for all of them: a large site has
    // millions.
    link_list_.Adopt(sorter_.TakeLinkStorage());
    link_list_.Reserve(links_.size());
    constexpr std::size_t kShare = std::size_t{1} << 16;
    std::vector<StoredString> texts;
    texts.reserve(std::min(links_.size(), kShare));
    for (std::size_t at = 0; at < links_.size(); at += kShare) {
      const std::size_t end = std::min(links_.size(), at + kShare);
      texts.clear();
      for (std::size_t i = at; i < end; ++i) {
        texts.push_back(sorter_.StoredLinkText(links_[i]));
      }
      link_list_.AddAllStored(texts);
    }
    std::vector<std::uint32_t>().swap(links_);
  }

 private:
  TargetSorter& sorter_;
  StringList& link_list_;
  std::vector<std::uint32_t> links_;
};

// Where the links stand, for an observer: told once the crawl's tables are
// freed, page by page in the order entered, so that what the observer keeps
// does not add to the crawl's peak.
class LocatedLinks final : public WalkConsumer {
 public:
  LocatedLinks(TargetSorter& sorter, LocatedPages& located,
               CrawlObserver& observer)
      : sorter_(sorter), located_(located), observer_(observer) {}
  void PageEntered(std::uint32_t key, std::optional<std::size_t>,
                   std::int64_t) override {
    entered_.push_back(key);
  }
  void WalkOver() override {
    located_.Tell(entered_, sorter_, observer_);
    // What the observer keeps now takes the room of what it was told.
    located_.Clear();
    std::vector<std::uint32_t>().swap(entered_);
    for (std::uint32_t file = 0; file < sorter_.found_file_count(); ++file) {
      observer_.FileNamed(sorter_.FoundFile(file));
    }
  }

 private:
  TargetSorter& sorter_;
  LocatedPages& located_;
  CrawlObserver& observer_;
  std::vector<std::uint32_t> entered_;
};

// The depth-first walk over the pages read: each page's targets in order, a
// new page entered at once; each page and link is told to the consumers.
void Walk(PageStore& store, TargetSorter& sorter, std::uint32_t start,
          std::optional<std::size_t> start_entry, KeyFlags& visited,
          KeyFlags& recorded, StringList& page_list,
          const std::vector<WalkConsumer*>& consumers) {
  // A frame is a page being walked, by key, and how far its targets are
  // taken; the walk nests as deep as the links go.
  struct Frame {
    std::uint32_t key;
    std::uint32_t at;
  };
  std::vector<Frame> frames;
  const auto enter = [&](std::uint32_t spelling, std::uint32_t key,
                         std::optional<std::size_t> index) {
    const std::int64_t mtime = store.Enter(spelling);
    frames.push_back({key, 0});
    for (WalkConsumer* consumer : consumers) {
      consumer->PageEntered(key, index, mtime);
    }
  };
  enter(start, sorter.PageKey(start), start_entry);
  while (!frames.empty()) {
    Frame& frame = frames.back();
    const std::string_view targets = store.Targets(frame.key);
    if (frame.at == targets.size()) {
      frames.pop_back();
      continue;
    }
    const TargetRecord target = TargetRecord::At(targets.data() + frame.at);
    frame.at += TargetRecord::kBytes;
    const std::uint32_t id = target.id();
    if (!target.page()) {
      const std::uint32_t key = sorter.LinkKey(id);
      if (!recorded.Test(key)) {
        recorded.Set(key);
        for (WalkConsumer* consumer : consumers) consumer->LinkRecorded(id);
      }
      continue;
    }
    const std::uint32_t key = sorter.PageKey(id);
    if (visited.Test(key)) continue;
    visited.Set(key);
    page_list.Add(sorter.PageEntry(key));
    enter(id, key, static_cast<std::size_t>(page_list.Count() - 1));
  }
}

}  // namespace

void ScanPage(SiteFolder& site, const std::string& start_page,
              StringList& page_list, StringList& link_list,
              std::vector<std::optional<std::int64_t>>* page_times,
              PageFacts* facts, CrawlObserver* observer, ThreadUse threads) {
  std::vector<std::optional<std::int64_t>> unused_times;
  std::vector<std::optional<std::int64_t>>& times =
      page_times != nullptr ? *page_times : unused_times;
  times.assign(static_cast<std::size_t>(page_list.Count()), std::nullopt);
  TargetSorter sorter(site);
  if (observer != nullptr) sorter.KeepFoundFiles();
  // What the lists hold already counts as visited and recorded.
  KeyFlags visited;
  KeyFlags recorded;
  std::optional<std::size_t> start_entry;
  const std::uint32_t start = sorter.PageSpelling(start_page);
  const std::uint32_t start_key = sorter.PageKey(start);
  for (std::int64_t i = 0; i < page_list.Count(); ++i) {
    const std::uint32_t key = sorter.PageKeyOf(page_list.Get(i));
    if (key == start_key && !start_entry) start_entry = static_cast<std::size_t>(i);
    visited.Set(key);
  }
  for (std::int64_t i = 0; i < link_list.Count(); ++i) {
    recorded.Set(sorter.LinkKeyOf(link_list.Get(i)));
  }
  constexpr std::size_t kPagesForSecondThread = 1000;
  LocatedPages located;
  std::optional<RecordedLinks> recorded_links;
  std::optional<LocatedLinks> located_links;
  {
    PageStore store(site, sorter);
    if (observer != nullptr) store.Locate(located);
    store.ReadAll(start, visited, threads);
    // Every page is read: the folders' listings are wanted again only for
    // a page the walk reads anew, which is rare. They make room for the
    // walk's lists: their many small blocks are handed back, so that the
    // walk's large ones do not come on top of them.
    site.ForgetListings();
    GiveBackFreeMemory();
    // The walk enters each page read at most once: room for all of them.
    times.reserve(times.size() + store.pages_read());
    PageTimes page_times_kept(times);
    std::optional<PageFactsKept> facts_kept;
    std::vector<WalkConsumer*> consumers = {
        &page_times_kept, &recorded_links.emplace(sorter, link_list)};
    if (facts != nullptr) consumers.push_back(&facts_kept.emplace(store, *facts));
    if (observer != nullptr) {
      consumers.push_back(&located_links.emplace(sorter, located, *observer));
    }
    // On a large site the observer does its own work beside the walk.
    RunTasks(
        observer != nullptr &&
            UseSecondThread(threads, store.pages_read(), kPagesForSecondThread),
        [&] {
          Walk(store, sorter, start, start_entry, visited, recorded, page_list,
               consumers);
        },
        [observer] {
          if (observer != nullptr) observer->WhileWalking();
        });
  }
  sorter.ReleaseAllButLinks();
  // The consumers that make something of the links once the tables are
  // freed. Telling the observer takes a while on a large site: the link
  // list is made, and sorted, beside it.
  if (located_links) {
    RunTasks(UseSecondThread(threads, times.size(), kPagesForSecondThread),
             [&] { located_links->WalkOver(); },
             [&] {
               recorded_links->WalkOver();
               link_list.Count();  // sorts the list
             });
  } else {
    recorded_links->WalkOver();
  }
}

}  // namespace quillon
