// The pages of a crawl, read and classified before the walk. The site does
// not change during the run, so what a page links to does not depend on
// when it is read: the pages are read first, in whatever order keeps two
// threads busy, and the walk then goes through them depth first in memory.
// Only the visited test of a page and the first-met test of a link depend
// on the walk's order; the walk makes them.
#ifndef QUILLON_CRAWL_PAGE_STORE_H_
#define QUILLON_CRAWL_PAGE_STORE_H_

#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crawl/page_reader.h"
#include "crawl/target_classifier.h"
#include "platform/site_folder.h"
#include "platform/threads.h"
#include "text/arena.h"

namespace quillon {

// One flag per key, growing with the keys.
class KeyFlags {
 public:
  bool Test(std::uint32_t key) const {
    return key < flags_.size() && flags_[key];
  }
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

// A target of a page as the store keeps it for the walk: its kind, its id
// (see ClassifiedTarget), whether a LocationRecord follows it and whether
// the href named the page's folder, in four bytes.
class TargetRecord {
 public:
  static constexpr std::size_t kBytes = 4;
  // Ids below this fit beside the kind: far more strings than the tables
  // can hold in memory.
  static constexpr std::uint32_t kIds = 1u << 27;

  // REQUIRES: id < kIds.
  TargetRecord(TargetKind kind, std::uint32_t id, bool located,
               bool folder = false)
      : bits_(id << 5 | (folder ? 16u : 0u) | (located ? 8u : 0u) |
              static_cast<std::uint32_t>(kind)) {}
  static TargetRecord At(const char* p) {
    TargetRecord record(TargetKind::kSelf, 0, false);
    std::memcpy(&record.bits_, p, sizeof record.bits_);
    return record;
  }

  TargetKind kind() const { return static_cast<TargetKind>(bits_ & 7); }
  bool located() const { return (bits_ & 8) != 0; }
  // kPage: the href named the page's folder.
  bool folder() const { return (bits_ & 16) != 0; }
  std::uint32_t id() const { return bits_ >> 5; }
  void AppendTo(std::string& out) const {
    out.append(reinterpret_cast<const char*>(&bits_), sizeof bits_);
  }

 private:
  std::uint32_t bits_;
};
static_assert(sizeof(TargetRecord) == TargetRecord::kBytes);

// Where a target's link stands, kept right after its TargetRecord when the
// crawl locates links: the line of its anchor, whether its file was found
// only by ignoring letter case (and which), and the href as written, which
// follows the record unless it is the link's own text or is not kept.
class LocationRecord {
 public:
  static constexpr std::size_t kBytes = 12;

  // How the href as written is kept.
  enum class Href : std::uint32_t { kNone, kOwnText, kFollows };

  LocationRecord(std::uint32_t line, bool case_mismatch, std::uint32_t file,
                 Href href, std::uint32_t href_size)
      : line_(line),
        file_(file),
        bits_(href_size << 3 | static_cast<std::uint32_t>(href) << 1 |
              (case_mismatch ? 1u : 0u)) {}
  static LocationRecord At(const char* p) {
    LocationRecord record(0, false, 0, Href::kNone, 0);
    std::memcpy(&record.line_, p, sizeof record.line_);
    std::memcpy(&record.file_, p + 4, sizeof record.file_);
    std::memcpy(&record.bits_, p + 8, sizeof record.bits_);
    return record;
  }

  std::uint32_t line() const { return line_; }
  bool case_mismatch() const { return (bits_ & 1) != 0; }
  std::uint32_t file() const { return file_; }
  Href href() const { return static_cast<Href>((bits_ >> 1) & 3); }
  // The bytes of the href that follow the record.
  std::uint32_t href_size() const {
    return href() == Href::kFollows ? bits_ >> 3 : 0;
  }
  void AppendTo(std::string& out) const {
    out.append(reinterpret_cast<const char*>(&line_), sizeof line_);
    out.append(reinterpret_cast<const char*>(&file_), sizeof file_);
    out.append(reinterpret_cast<const char*>(&bits_), sizeof bits_);
  }

 private:
  std::uint32_t line_;
  std::uint32_t file_;
  std::uint32_t bits_;
};

class PageStore {
 public:
  // Everything the store knows of a page it read: its time stamp, then a
  // TargetRecord for each href the walk reports (external links, missing
  // targets, pages, and when it locates links, files found only by ignoring
  // letter case). When the store locates links, a LocationRecord follows
  // each target that a report names: links to missing targets, external
  // links and letter-case mismatches.
  struct PageData {
    std::int64_t mtime;
    std::string_view targets;
  };
  // What a page's file and tags say.
  struct PageFacts {
    // The path on disk ("/" separators) of the file read, when it is not
    // the page's entry with "/" for backslashes.
    std::optional<std::string_view> file;
    bool noindex = false;
    std::optional<std::string_view> canonical;       // the path it names
    std::optional<std::string_view> canonical_href;  // as written
    bool redirect = false;
    std::string_view alternates;  // packed, see ForEachAlternate
  };

  // `locate`: the store keeps where each link stands (LocationRecord).
  // `address`: the site's address, by which hrefs are read; it must outlive
  // the store.
  PageStore(SiteFolder& site, TargetClassifier& classifier, bool locate,
            const SiteAddress& address)
      : site_(site),
        classifier_(classifier),
        locate_(locate),
        address_(address),
        reader_(&address),
        recheck_reader_(&address) {}
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // Reads every page that can be reached from `start` (a spelling), each
  // under the first spelling met. `threads` and `pages_before_thread` say
  // whether, and from which page on, a second thread reads pages ahead.
  void ReadAll(std::uint32_t start, ThreadUse threads,
               std::size_t pages_before_thread);

  // The page the walk enters through `spelling`, read now when it has not
  // been read under that spelling. Throws the failure of its read.
  PageData Enter(std::uint32_t spelling);
  // The targets of a page entered, by its key.
  std::string_view Targets(std::uint32_t key) const {
    const Page& page = pages_[key];
    return {page.data + sizeof(std::int64_t), page.size - sizeof(std::int64_t)};
  }
  PageFacts Facts(std::uint32_t key) const;

  bool locate() const { return locate_; }
  std::size_t pages_read() const { return pages_read_; }

 private:
  // One href of the page being kept, classified.
  struct Href {
    HrefRecord read;
    std::uint64_t hash;
    ClassifiedTarget target;
  };
  // What is known of a page read, by key: the spelling it was read under,
  // and its data (see PageData) or the failure of its read.
  struct Page {
    const char* data = nullptr;  // null for a failed read
    std::uint32_t size = 0;      // of data, or the failure's index
    std::uint32_t spelling = kNoSpelling;
  };
  static constexpr std::uint32_t kNoSpelling = ~std::uint32_t{0};

  // Classifies the hrefs of a page read and keeps them, with its facts;
  // while reading ahead, new pages it links to are queued.
  void Keep(std::uint32_t spelling, const ParsedPage& parsed);
  void ClassifyHrefs(const ParsedPage& parsed);
  // A mismatch is judged as a server would judge it: against the page's
  // name on disk, when the page was read under another letter case.
  void JudgeMismatchesFromDisk(std::uint32_t spelling,
                               const ParsedPage& parsed);
  void AppendTargets(std::string& out);
  void KeepFacts(std::uint32_t key, const ParsedPage& parsed);
  void KeepFailure(std::uint32_t spelling, std::exception_ptr failure);
  void KeepNotFound(std::uint32_t spelling);
  void ReadHere(std::uint32_t spelling);
  void Queue(std::uint32_t spelling) {
    const std::uint32_t key = classifier_.PageKey(spelling);
    if (queued_.Test(key)) return;
    queued_.Set(key);
    queue_.push_back(spelling);
  }
  // Reads the queued pages, with a second thread reading ahead.
  void ReadQueuedAhead();
  // The path on disk of the page file `spelling` names; false when none.
  bool FindRealPath(std::uint32_t spelling, std::string& real);
  Page& PageOf(std::uint32_t key) {
    if (key >= pages_.size()) pages_.resize(key + 1 + pages_.size() / 2);
    return pages_[key];
  }

  SiteFolder& site_;
  TargetClassifier& classifier_;
  const bool locate_;
  const SiteAddress& address_;
  std::vector<Page> pages_;  // by key
  std::size_t pages_read_ = 0;
  std::vector<std::exception_ptr> failures_;
  Arena data_;
  // Most sites name their files in lower case, so the paths on disk are
  // kept only where they differ; most pages have no canonical link.
  std::unordered_map<std::uint32_t, std::string> files_;
  KeyFlags noindex_;
  std::unordered_map<std::uint32_t, std::string> canonical_;
  // Few pages have these.
  std::unordered_map<std::uint32_t, std::string> canonical_hrefs_;
  KeyFlags redirect_;
  std::unordered_map<std::uint32_t, std::string> alternates_;
  // Reading ahead: pages to read, by spelling, and the keys queued.
  bool queueing_ = false;
  std::deque<std::uint32_t> queue_;
  KeyFlags queued_;
  // Scratch.
  std::vector<Href> hrefs_;
  std::vector<std::uint64_t> local_hashes_;
  std::vector<std::uint64_t> external_hashes_;
  std::string data_scratch_;
  std::string real_path_;
  std::string page_on_disk_;
  std::string decoded_;
  ParsedPage parsed_here_;
  ReadBuffer buffer_;
  HrefReader reader_;
  HrefReader recheck_reader_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_STORE_H_
