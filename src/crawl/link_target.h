// Turns an href value into what the crawl does with it: read as the web reads
// links (character references, fragment, scheme, query, percent escapes,
// path segments, folder index pages), then sorted against the site's files.
#ifndef QUILLON_CRAWL_LINK_TARGET_H_
#define QUILLON_CRAWL_LINK_TARGET_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mutex.h"
#include "platform/site_folder.h"
#include "text/folded_index.h"
#include "text/string_table.h"

namespace quillon {

// Decodes &amp; &lt; &gt; &quot; &apos; and numeric references with their
// final ";" (&#45; &#x2D;), code points from 128 up as UTF-8; a reference to
// 0, to a surrogate or above U+10FFFF, and any other "&", stay as written.
std::string DecodeCharacterReferences(std::string_view value);
void DecodeCharacterReferencesInto(std::string_view value, std::string& out);

// The target less its first "#" and all after it.
std::string_view StripFragment(std::string_view target);

// True for a link that leaves the site: one that holds "http:", "https:",
// "mailto:" or "ftp:" anywhere (letter case ignored), begins with a URI
// scheme (a letter, then letters, digits, "+", "-" or ".", then ":"), or
// begins with "//".
bool IsExternalTarget(std::string_view target);

// The target less its first "?" and all after it.
std::string_view StripQuery(std::string_view target);

// Each "%" followed by two hex digits becomes that byte; any other "%" stays.
std::string DecodePercentEscapes(std::string_view target);
void DecodePercentEscapesInto(std::string_view target, std::string& out);

// Resolves a local target against the folder of `page_path` (backslash
// separators, no empty, "." or ".." segments): slashes become backslashes; a
// target that begins with a backslash starts from the site folder; empty and
// "." segments are dropped, ".." drops the segment before it and never climbs
// above the site folder. A target that ended in a slash keeps one final
// backslash. The site folder itself is the empty path.
std::string ResolveTargetPath(std::string_view page_path,
                              std::string_view target);
void ResolveTargetPathInto(std::string_view page_path, std::string_view target,
                           std::string& out);

// The extension test of pages: ".php", ".htm" or ".html", exact case.
bool HasPageExtension(std::string_view path);

enum class TargetKind : unsigned char {
  kSelf,      // refers to the page itself: nothing to record
  kExternal,  // recorded in the link report as written
  kMissing,   // names no file: recorded lower-cased in the link report
  kFile,      // an existing file that is no page: nothing to record
  kPage,      // a page of the site
};

struct Target {
  TargetKind kind = TargetKind::kSelf;
  // kExternal: the link as written, less its fragment. kMissing: the
  // lower-cased resolved path. kPage: the resolved path, letter case as
  // written. Otherwise empty.
  std::string text;
};

// What an href value says before the site is consulted: nothing (the page
// itself), an external link, or a local path resolved against the page.
enum class HrefKind : unsigned char { kSelf, kExternal, kLocal };

// Reads href values as the web reads them: character references, the
// fragment, the scheme, the query, percent escapes and path segments. Holds
// only scratch buffers, so each thread can have its own.
class HrefReader {
 public:
  // `*text` receives the external link as it stands, or the resolved path;
  // it is valid until the next call.
  HrefKind Read(std::string_view href, std::string_view page_path,
                std::string_view* text);

 private:
  std::string decoded_;
  std::string unescaped_;
  std::string resolved_;
};

// A sorted target by id, as the crawl keeps it: for kPage a page spelling,
// for kExternal and kMissing a link.
struct SortedTarget {
  TargetKind kind = TargetKind::kSelf;
  std::uint32_t id = 0;
  // kPage and kFile: the file was found only by ignoring letter case in
  // some component of its path (a folder's index name included).
  bool case_mismatch = false;
  // kPage and kFile, when the sorter keeps found files: the file found.
  std::uint32_t file = 0;
  // kPage: the key of the page (see TargetSorter::PageKey).
  std::uint32_t key = 0;
  // kExternal and kMissing, when the sorter keeps found files: the link's
  // text (see TargetSorter::LinkText).
  std::string_view text;
};

// One href of a page to sort: what an HrefReader made of it, and the hash
// of the text (StringTable::Hash).
struct HrefToSort {
  HrefKind kind;
  std::string_view text;
  std::uint64_t hash;
};

// Sorts the href values of a crawl. The site does not change while it is
// crawled, so each resolved path is looked up once; pages and links get
// dense ids, and ids of their case-folded forms ("keys"), so that the crawl
// can test "already listed, letter case ignored" with a bit per key.
//
// Several threads may sort at once: the tables are shared under one lock,
// which SortAll takes once for all the hrefs of a page, and the site's
// folders are looked up outside it. Which thread first meets a string
// decides its id, so ids say nothing of order.
class TargetSorter {
 public:
  // `site` must outlive this object.
  explicit TargetSorter(SiteFolder& site);
  TargetSorter(const TargetSorter&) = delete;
  TargetSorter& operator=(const TargetSorter&) = delete;

  // Not for concurrent use (a reader of its own).
  SortedTarget SortHref(std::string_view href, std::string_view page_path);
  // Sorts what an HrefReader made of an href.
  SortedTarget SortRead(HrefKind kind, std::string_view text);
  // Sorts the hrefs of one page into `out`, in their order.
  void SortAll(const std::vector<HrefToSort>& hrefs,
               std::vector<SortedTarget>& out) EXCLUDES(mutex_);
  // The same, spelled out; not for concurrent use.
  Target Sort(std::string_view href, std::string_view page_path);

  // A page spelling: the path as the link resolved it, letter case as
  // written; the page is read under it.
  std::string_view PagePath(std::uint32_t spelling) EXCLUDES(mutex_);
  // The key of a page spelling. Only while no thread sorts: the crawl's
  // walk reads it at every step, so it takes no lock.
  std::uint32_t PageKey(std::uint32_t spelling) const
      NO_THREAD_SAFETY_ANALYSIS {
    return spelling_key_[spelling];
  }
  // What reading a page needs to know of it, under one lock: the path of
  // its spelling, whether its file lies on disk under that path (see
  // SpelledAsOnDisk), and the entry of its key (see PageEntry).
  struct PageNames {
    std::string_view path;
    std::string_view entry;
    bool on_disk = false;
  };
  PageNames NamesOf(std::uint32_t spelling, std::uint32_t key)
      EXCLUDES(mutex_);
  // The page list entry (the lower-cased path) of a key.
  std::string_view PageEntry(std::uint32_t key) EXCLUDES(mutex_);
  std::uint32_t PageKeyOf(std::string_view path) EXCLUDES(mutex_);
  // True when the page file of a spelling lies on disk under the spelling
  // itself (with "/" for backslashes), so that it needs no lookup to read.
  bool SpelledAsOnDisk(std::uint32_t spelling) EXCLUDES(mutex_);
  // The spelling of a page that is not met through a link (the start page).
  std::uint32_t PageSpelling(std::string_view path) EXCLUDES(mutex_);
  // The real path ("/" separators) of the page file that `path` names.
  std::optional<std::string> FindPageFile(std::string_view path)
      EXCLUDES(site_mutex_);

  // Frees all but the links (and their keys when found files are kept),
  // once no more hrefs are to be sorted.
  void ReleaseAllButLinks() EXCLUDES(mutex_);

  // From now on, keeps the path on disk ("/" separators) of every file that
  // a sorted href finds, so that SortedTarget::file tells it.
  void KeepFoundFiles() { keep_found_files_ = true; }
  // The path on disk of a found file, and how many there are; they survive
  // ReleaseAllButLinks.
  std::string_view FoundFile(std::uint32_t file) EXCLUDES(mutex_);
  std::uint32_t found_file_count() EXCLUDES(mutex_);

  // The text a link is recorded with, its key, and the key of any text.
  std::string_view LinkText(std::uint32_t link) EXCLUDES(mutex_);
  std::uint32_t LinkKey(std::uint32_t link) EXCLUDES(mutex_);
  std::uint32_t LinkKeyOf(std::string_view text) EXCLUDES(mutex_);
  std::uint32_t link_key_count() EXCLUDES(mutex_);

 private:
  struct Lookup {
    TargetKind kind = TargetKind::kMissing;
    bool known = false;  // false until the path itself has been looked up
    bool case_mismatch = false;
    std::uint32_t id = 0;
    std::uint32_t key = 0;  // kPage: the page's key
  };
  // Warms the cache for the lookup of an href; the lookups of a page go to
  // tables far larger than the cache, so they are warmed a step at a time
  // (see StringTable::Prefetch), all of them at each step, and their misses
  // overlap.
  void Prefetch(HrefKind kind, std::uint64_t hash, int step) const
      REQUIRES(mutex_);
  // Sorts an href whose path has been looked up before; otherwise returns
  // false with `*resolved_id` set to its path's id.
  bool SortKnown(const HrefToSort& href, SortedTarget* target,
                 std::uint32_t* resolved_id) REQUIRES(mutex_);
  // Looks up a resolved path on disk and keeps what it names, unless
  // another thread did meanwhile; gives the target either way.
  SortedTarget SortNew(std::string_view resolved, std::uint32_t resolved_id)
      EXCLUDES(mutex_);
  SortedTarget TargetOf(std::uint32_t resolved_id) const REQUIRES(mutex_);
  std::uint32_t InternPage(std::string_view spelling) REQUIRES(mutex_);
  std::uint32_t InternLink(std::string_view text) REQUIRES(mutex_) {
    return InternLink(text, StringTable::Hash(text));
  }
  std::uint32_t InternLink(std::string_view text, std::uint64_t hash)
      REQUIRES(mutex_);
  std::uint32_t KeyOfPath(std::string_view path) REQUIRES(mutex_);
  // The key of `text`, given the link that will carry it when new.
  std::uint32_t FoldKey(std::string_view text, std::uint32_t link)
      REQUIRES(mutex_);

  SiteFolder& site_;
  // The site's folders are listed as they are first needed.
  Mutex site_mutex_;
  Mutex mutex_;
  // Resolved paths met so far, and what each leads to; a page spelling is
  // the id of its path here.
  StringTable resolved_ GUARDED_BY(mutex_);
  std::vector<Lookup> lookups_ GUARDED_BY(mutex_);
  std::vector<std::uint32_t> spelling_key_ GUARDED_BY(mutex_);  // for pages
  std::vector<bool> on_disk_ GUARDED_BY(mutex_);  // by resolved id, pages
  StringTable page_keys_ GUARDED_BY(mutex_);
  StringTable links_ GUARDED_BY(mutex_);
  std::vector<std::uint32_t> link_key_ GUARDED_BY(mutex_);
  // Links grouped by their folded forms, by the group's first link.
  FoldedIndex link_folds_ GUARDED_BY(mutex_);
  std::uint32_t link_key_count_ GUARDED_BY(mutex_) = 0;
  std::string folded_ GUARDED_BY(mutex_);  // scratch
  HrefReader reader_;
  bool keep_found_files_ = false;
  StringTable found_files_ GUARDED_BY(mutex_);
  // By resolved id, when kept.
  std::vector<std::uint32_t> found_file_ GUARDED_BY(mutex_);
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_LINK_TARGET_H_
