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
#include "text/string_table.h"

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
// crawl locates links: the line of its tag, where the link comes from (an
// anchor, a file the page loads, ...), whether its file was found only by
// ignoring letter case (and which), and the href as written, which follows
// the record unless it is the link's own text or is not kept. Most records
// take eight bytes: the file of a mismatch and the size of an href longer
// than four megabytes take four more each.
class LocationRecord {
 public:
  // How the href as written is kept: not at all, as the link's own text,
  // in the bytes that follow, or as the link's own text less the folders
  // of the page that holds it, after as many "../" as href_size() says
  // ("a/b.htm" on docs\x.htm for docs\a\b.htm, "../c.htm" on docs\x.htm
  // for c.htm), which most relative hrefs of missing targets are.
  enum class Href : std::uint32_t { kNone, kOwnText, kFollows, kFolderText };

  LocationRecord(std::uint32_t line, bool case_mismatch, std::uint32_t file,
                 Href href, std::uint32_t href_size, ReferenceSource source,
                 ResourceAttribute attribute)
      : line_(line),
        file_(case_mismatch ? file : 0),
        href_size_(href == Href::kFollows || href == Href::kFolderText
                       ? href_size
                       : 0),
        bits_(static_cast<std::uint32_t>(attribute) << 5 |
              static_cast<std::uint32_t>(source) << 3 |
              static_cast<std::uint32_t>(href) << 1 |
              (case_mismatch ? 1u : 0u)) {}
  // The record that begins at `p`; `*size` receives its size in bytes.
  static LocationRecord At(const char* p, std::size_t* size) {
    LocationRecord record(0, false, 0, Href::kNone, 0, ReferenceSource::kAnchor,
                          ResourceAttribute::kNone);
    std::uint32_t bits;
    std::memcpy(&record.line_, p, 4);
    std::memcpy(&bits, p + 4, 4);
    *size = 8;
    record.bits_ = bits & kFieldBits;
    record.href_size_ = bits >> kSizeShift;
    if (record.case_mismatch()) {
      std::memcpy(&record.file_, p + *size, 4);
      *size += 4;
    }
    if ((bits & kLongHref) != 0) {
      std::memcpy(&record.href_size_, p + *size, 4);
      *size += 4;
    }
    return record;
  }

  std::uint32_t line() const { return line_; }
  bool case_mismatch() const { return (bits_ & 1) != 0; }
  std::uint32_t file() const { return file_; }
  Href href() const { return static_cast<Href>((bits_ >> 1) & 3); }
  ReferenceSource source() const {
    return static_cast<ReferenceSource>((bits_ >> 3) & 3);
  }
  ResourceAttribute attribute() const {
    return static_cast<ResourceAttribute>((bits_ >> 5) & 15);
  }
  // The bytes of the href that follow the record; for kFolderText, how
  // many "../" begin it.
  std::uint32_t href_size() const { return href_size_; }
  void AppendTo(std::string& out) const {
    const bool long_href = href_size_ >= (1u << (32 - kSizeShift));
    const std::uint32_t bits =
        bits_ | (long_href ? kLongHref : href_size_ << kSizeShift);
    out.append(reinterpret_cast<const char*>(&line_), 4);
    out.append(reinterpret_cast<const char*>(&bits), 4);
    if (case_mismatch()) out.append(reinterpret_cast<const char*>(&file_), 4);
    if (long_href) out.append(reinterpret_cast<const char*>(&href_size_), 4);
  }

 private:
  // The bits of the second word: the fields above, a flag for a long href,
  // and the size of a short one.
  static constexpr std::uint32_t kFieldBits = (1u << 9) - 1;
  static constexpr std::uint32_t kLongHref = 1u << 9;
  static constexpr int kSizeShift = 10;

  std::uint32_t line_;
  std::uint32_t file_;
  std::uint32_t href_size_;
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

  // `parse.with_lines`: the store keeps where each link stands
  // (LocationRecord), and with `parse.ids`, the ids of each page and the
  // links that name fragments. `address`: the site's address, by which
  // hrefs are read; it must outlive the store.
  PageStore(SiteFolder& site, TargetClassifier& classifier, ParseOptions parse,
            const SiteAddress& address)
      : site_(site),
        classifier_(classifier),
        parse_(parse),
        locate_(parse.with_lines),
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
    return TargetsOf(pages_[key]);
  }
  PageFacts Facts(std::uint32_t key) const;
  // True when the page of `key` has an element that `fragment` names: an
  // id as written, or percent-decoded; "top" names the top of any page, and
  // a range of lines ("88-90") names the element of its first line. A page
  // that was not read is taken to have it.
  bool HasId(std::uint32_t key, std::string_view fragment);
  // Where the redirect of the page of `key` passes a fragment on to, when
  // the store locates links and the page was read: the key of the page it
  // leads to, when that is a page of the site and the redirect names no
  // fragment of its own; kFragmentDropped when the redirect leads anywhere
  // else (the fragment is lost on the way, and nothing can be judged);
  // kNoRedirect for a page without a redirect.
  static constexpr std::uint32_t kNoRedirect = ~std::uint32_t{0};
  static constexpr std::uint32_t kFragmentDropped = kNoRedirect - 1;
  std::uint32_t RedirectTarget(std::uint32_t key) const {
    const auto to = redirect_targets_.find(key);
    return to == redirect_targets_.end() ? kNoRedirect : to->second;
  }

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
  // True when the resolved `path` (hash `hash`) names a regular file,
  // symbolic links followed wherever they lead (FileSystem's test).
  bool ExistsFollowingLinks(std::string_view path, std::uint64_t hash);
  // A mismatch is judged as a server would judge it: against the page's
  // name on disk, when the page was read under another letter case.
  void JudgeMismatchesFromDisk(std::uint32_t spelling,
                               const ParsedPage& parsed);
  // With lines, a page's data begins with the hashes of its ids (their
  // count, then each, in ascending order).
  void AppendIds(const ParsedPage& parsed, std::string& out);
  void AppendTargets(std::string& out);
  struct IdHashes {
    const char* bytes;
    std::uint32_t count;
    bool Holds(std::uint64_t hash) const;
  };
  IdHashes Ids(const Page& page) const;
  std::string_view TargetsOf(const Page& page) const;
  // When `written` is `resolved` less the folders of the page being kept,
  // lower-cased, with "/" for "\\", after some "../" (see
  // LocationRecord::Href): how many.
  static constexpr std::uint32_t kMaxFolderTextClimb = 7;
  std::optional<std::uint32_t> FolderTextClimb(std::string_view written,
                                               std::string_view resolved);
  // What an href says, as the web reads its characters: into `written`.
  void Written(std::string_view href, std::string_view& written);
  // True when the href names a fragment; then `written` receives it as
  // Written does.
  bool HoldsFragment(std::string_view href, std::string_view& written);
  void KeepFacts(std::uint32_t key, const ParsedPage& parsed);
  // From the hrefs just classified of a page that holds a redirect: where
  // it passes a fragment on to (see RedirectTarget).
  void KeepRedirectTarget(std::uint32_t key);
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
  const ParseOptions parse_;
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
  std::unordered_map<std::uint32_t, std::uint32_t> redirect_targets_;
  std::unordered_map<std::uint32_t, std::string> alternates_;
  // The missing targets of resources tested on disk, and what each gave.
  StringTable tested_paths_;
  std::vector<bool> path_exists_;
  // Reading ahead: pages to read, by spelling, and the keys queued.
  bool queueing_ = false;
  std::deque<std::uint32_t> queue_;
  KeyFlags queued_;
  // Scratch.
  std::vector<Href> hrefs_;
  std::vector<std::uint64_t> local_hashes_;
  std::vector<std::uint64_t> external_hashes_;
  std::vector<std::uint64_t> ids_;
  std::string data_scratch_;
  std::string real_path_;
  std::string page_on_disk_;
  std::string decoded_;
  std::string page_folder_;  // of the page being kept
  std::string backslashed_;
  ParsedPage parsed_here_;
  ReadBuffer buffer_;
  HrefReader reader_;
  HrefReader recheck_reader_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_STORE_H_
