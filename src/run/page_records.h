// What the run keeps of each page of the page list, by its index there: the
// file read for it, its time stamp, what its tags say, how its location is
// spelled, and why it gets no url entry. A site may have millions of pages,
// so each page is one packed record, and the few texts that differ from
// page to page are kept apart.
#ifndef QUILLON_RUN_PAGE_RECORDS_H_
#define QUILLON_RUN_PAGE_RECORDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "crawl/crawl_events.h"
#include "text/string_list.h"
#include "text/string_table.h"

namespace quillon {

// Why a page found has no url entry.
enum class Omission : unsigned char {
  kNone,       // it has one
  kExcluded,   // an --exclude pattern matches its path
  kNoindex,    // its robots <meta> tag says noindex
  kCanonical,  // its canonical <link> names another page of the site
  kRedirect,   // a refresh <meta> tag sends the reader on to another URL
};

// The reason's name in the JSON report: "excluded", "noindex", "canonical",
// "redirect"; empty for kNone.
std::string_view OmissionName(Omission omission);

class PageRecords final : public CrawlConsumer {
 public:
  // `page_list` holds the pages' entries, as the walk appends them; it must
  // outlive this object.
  explicit PageRecords(const StringList& page_list) : page_list_(page_list) {}

  void WalkBegins(std::size_t pages) override { records_.reserve(pages); }
  void PageEntered(const EnteredPage& page) override;

  std::size_t size() const { return records_.size(); }
  // The page list entry of page `i`.
  std::string_view Entry(std::size_t i) const {
    return page_list_.Get(static_cast<std::int64_t>(i));
  }
  // The path on disk of the file read for page `i` ("/" separators); made
  // in `scratch` when it is the entry's own.
  std::string_view File(std::size_t i, std::string& scratch) const;
  std::int64_t Time(std::size_t i) const { return records_[i].mtime(); }
  bool Noindex(std::size_t i) const { return records_[i].noindex(); }
  bool Redirect(std::size_t i) const { return records_[i].redirect(); }
  // The path (backslash separators) that page `i`'s canonical link names,
  // when it names a local one.
  std::optional<std::string_view> Canonical(std::size_t i) const;
  Omission GetOmission(std::size_t i) const { return records_[i].omission(); }
  void SetOmission(std::size_t i, Omission omission) {
    records_[i].set_omission(omission);
  }

  // Whether page `i` is located by its folder's URL ("docs/") rather than
  // by its file's: at first, whether the link that entered it named its
  // folder.
  bool FolderForm(std::size_t i) const { return records_[i].folder_form(); }
  void SetFolderForm(std::size_t i, bool folder) {
    records_[i].set_folder_form(folder);
  }
  // The path part of page `i`'s location, before it is encoded: the file's
  // path on disk, or in the folder form that path up to its last "/"
  // (empty for the site folder); made in `scratch` when it is not kept.
  std::string_view LocationPath(std::size_t i, std::string& scratch) const;

  // The language alternates of page `i` as the walk told them: packed
  // (language, local path) pairs, see ForEachAlternate; empty for none.
  std::string_view Alternates(std::size_t i) const;
  // A language alternate that names a page of the list.
  struct AlternatePage {
    std::string language;  // as written
    std::uint32_t page;    // its index in the page list
  };
  // The alternates of page `i` that name pages with a url entry, in the
  // page's order, once the selection has set them.
  const std::vector<AlternatePage>* AlternatePages(std::size_t i) const;
  void SetAlternatePages(std::size_t i, std::vector<AlternatePage> pages);
  // Pages with alternates set.
  bool HasAlternatePages() const { return !alternate_pages_.empty(); }

 private:
  // One page in sixteen bytes: its time stamp; the file read, by its id in
  // texts_ plus one, or 0 when it is the entry's own, beside the flags that
  // say whether it redirects, whether its location takes the folder form
  // and whether it has alternates; the canonical href likewise, in 28 bits
  // beside the noindex flag and the omission.
  class Record {
   public:
    static constexpr std::uint32_t kTexts = 1u << 28;
    // REQUIRES: file and canonical below kTexts.
    Record(std::int64_t mtime, std::uint32_t file, std::uint32_t canonical,
           bool noindex, bool redirect, bool folder_form, bool alternates)
        : mtime_(mtime),
          file_(file << 4 | (redirect ? kRedirect : 0u) |
                (folder_form ? kFolderForm : 0u) |
                (alternates ? kAlternates : 0u)),
          bits_(canonical << 4 | (noindex ? 1u : 0u)) {}
    std::int64_t mtime() const { return mtime_; }
    std::uint32_t file() const { return file_ >> 4; }
    bool redirect() const { return (file_ & kRedirect) != 0; }
    bool folder_form() const { return (file_ & kFolderForm) != 0; }
    void set_folder_form(bool folder) {
      file_ = folder ? file_ | kFolderForm : file_ & ~kFolderForm;
    }
    bool alternates() const { return (file_ & kAlternates) != 0; }
    std::uint32_t canonical() const { return bits_ >> 4; }
    bool noindex() const { return (bits_ & 1) != 0; }
    Omission omission() const {
      return static_cast<Omission>((bits_ >> 1) & 7);
    }
    void set_omission(Omission omission) {
      bits_ = (bits_ & ~std::uint32_t{0xE}) |
              static_cast<std::uint32_t>(omission) << 1;
    }

   private:
    static constexpr std::uint32_t kRedirect = 1, kFolderForm = 2,
                                   kAlternates = 4;
    std::int64_t mtime_;
    std::uint32_t file_;
    std::uint32_t bits_;
  };
  static_assert(sizeof(Record) == 16);

  // The id of `text` in texts_ plus one.
  std::uint32_t Keep(std::string_view text);

  const StringList& page_list_;
  std::vector<Record> records_;
  StringTable texts_;
  // By page index, for the few pages that have alternates.
  std::unordered_map<std::uint32_t, std::string> alternates_;
  std::unordered_map<std::uint32_t, std::vector<AlternatePage>>
      alternate_pages_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_PAGE_RECORDS_H_
