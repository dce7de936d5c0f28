// Classifies what an href names on the site: nothing (the page itself), an
// external link, a missing target, a page of the site or another file.
#ifndef QUILLON_CRAWL_TARGET_CLASSIFIER_H_
#define QUILLON_CRAWL_TARGET_CLASSIFIER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/href_reader.h"
#include "crawl/link_table.h"
#include "platform/site_folder.h"
#include "text/string_table.h"

namespace quillon {

enum class TargetKind : unsigned char {
  kSelf,      // refers to the page itself: nothing to record
  kExternal,  // recorded in the link list as written
  kMissing,   // names no file: recorded lower-cased in the link list
  kFile,      // an existing file that is no page: nothing to record
  kPage,      // a page of the site
};

// A target by id, as the crawl keeps it.
struct ClassifiedTarget {
  TargetKind kind = TargetKind::kSelf;
  // kExternal and kMissing: the link, in CrawlNames::links. kPage: the page
  // spelling. kFile: the resolved path.
  std::uint32_t id = 0;
  // kPage and kFile: the file was found only by ignoring letter case in
  // some component of its path (a folder's index name included).
  bool case_mismatch = false;
  // kPage: the href named the page's folder (`docs/`, `docs`, or the site
  // folder itself), which leads to its index page.
  bool folder = false;
  // kPage and kFile found only by ignoring letter case, when the classifier
  // keeps found files: the file found, in CrawlNames::files.
  std::uint32_t file = 0;
};
// Returned in two registers, and kept in a page's scratch list of hrefs.
static_assert(sizeof(ClassifiedTarget) == 16);

// A target spelled out: for the few callers that want texts, not ids.
struct Target {
  TargetKind kind = TargetKind::kSelf;
  // kExternal: the link as written, less its fragment. kMissing: the
  // lower-cased resolved path. kPage: the resolved path, letter case as
  // written. Otherwise empty.
  std::string text;
};

// Classifies the href values of a crawl. The site does not change while it
// is crawled, so each resolved path is looked up once; pages get dense ids
// ("spellings") and ids of their case-folded forms ("keys"), so that the
// crawl can test "already listed, letter case ignored" with a bit per key.
// Links go to `names`, which outlives the classifier.
class TargetClassifier {
 public:
  // `site` and `names` must outlive this object.
  TargetClassifier(SiteFolder& site, CrawlNames& names);
  TargetClassifier(const TargetClassifier&) = delete;
  TargetClassifier& operator=(const TargetClassifier&) = delete;

  // Classifies what an HrefReader made of an href; `hash` is
  // StringTable::Hash(text). `names_file`: the href names its file without
  // the crawl entering it (anything but an anchor), so that a classifier
  // that keeps found files keeps it (see KeepFoundFiles).
  ClassifiedTarget Classify(HrefKind kind, std::string_view text,
                            std::uint64_t hash, bool names_file = true);
  ClassifiedTarget Classify(HrefKind kind, std::string_view text) {
    return Classify(kind, text, StringTable::Hash(text));
  }
  // Brings into the cache what classifying these hrefs will read: the
  // hashes of the local paths and of the external links of a page.
  void WarmUp(std::span<const std::uint64_t> local,
              std::span<const std::uint64_t> external) const {
    resolved_.WarmUp(local);
    names_.links.WarmUp(external);
  }
  // Reads and classifies `href` on the page `page_path`, spelled out.
  Target ClassifyHref(std::string_view href, std::string_view page_path);

  // A page spelling: the path as the link resolved it, letter case as
  // written; the page is read under it.
  std::string_view PagePath(std::uint32_t spelling) const {
    return resolved_.Get(spelling);
  }
  // The key of a page spelling, and the page list entry (the lower-cased
  // path) of a key.
  std::uint32_t PageKey(std::uint32_t spelling) const {
    return spelling_key_[spelling];
  }
  std::string_view PageEntry(std::uint32_t key) const {
    return page_keys_.Get(key);
  }
  // True when the page file of a spelling lies on disk under the spelling
  // itself (with "/" for backslashes), so that it needs no lookup to read.
  bool SpelledAsOnDisk(std::uint32_t spelling) const {
    return spelling < on_disk_.size() && on_disk_[spelling];
  }
  // The spelling of a page that is not met through a link (the start page).
  std::uint32_t PageSpelling(std::string_view path) { return InternPage(path); }

  // From now on, keeps in CrawlNames::files the path on disk of every file
  // found only by ignoring letter case (ClassifiedTarget::file gives it), or
  // through its folder, or by an href that names its file (see Classify).
  // A page file found otherwise is one the crawl enters, which tells it.
  void KeepFoundFiles() { keep_found_files_ = true; }

 private:
  struct Lookup {
    TargetKind kind;
    bool known;  // false until the path itself has been looked up
    bool case_mismatch;
    bool folder;  // a folder, which led to its index page
    std::uint32_t id;
  };
  // `*index` receives the resolved path's id.
  Lookup LookUp(std::string_view resolved, std::uint64_t hash,
                std::uint32_t* index);
  // The index page a folder leads to, by its lookup; nullopt-like kMissing
  // when it has none.
  Lookup LookUpIndexPage(std::string_view folder, std::string* real);
  std::uint32_t InternPage(std::string_view spelling);
  std::uint32_t PageKeyOf(std::string_view path);

  SiteFolder& site_;
  CrawlNames& names_;
  // Resolved paths met so far, and what each leads to; a page spelling is
  // the id of its path here.
  StringTable resolved_;
  std::vector<Lookup> lookups_;
  std::vector<std::uint32_t> spelling_key_;  // by resolved id, for pages
  std::vector<bool> on_disk_;                // by resolved id, for pages
  // Page keys, the pages' lower-cased paths; a path in lower case already
  // is kept once, by resolved_, which lives as long as this table.
  StringTable page_keys_;
  HrefReader reader_;
  std::string folded_;  // scratch
  std::string found_;   // scratch
  bool keep_found_files_ = false;
  // By resolved id: the found file in CrawlNames::files, or kNotKept for
  // one not kept yet, whose path on disk is its resolved path.
  static constexpr std::uint32_t kNotKept = ~std::uint32_t{0};
  std::vector<std::uint32_t> found_file_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_TARGET_CLASSIFIER_H_
