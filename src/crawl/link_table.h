// The names the crawl gives out and the reports keep: the links it records
// (external links and missing targets) and the files its links find. They
// outlive the crawl, so that the lists and reports made from what it met
// keep ids into them rather than copies of their texts.
#ifndef QUILLON_CRAWL_LINK_TABLE_H_
#define QUILLON_CRAWL_LINK_TABLE_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "text/folded_index.h"
#include "text/string_table.h"

namespace quillon {

// The links the crawl records: an external link as written less its
// fragment, a missing target as its lower-cased resolved path. Each text is
// kept once, by a dense id; links whose texts are equal under the case fold
// share a key, as the link list keeps one entry for them.
class LinkTable {
 public:
  // The id of `text` (whose hash is `hash`), added when new.
  std::uint32_t Intern(std::string_view text, std::uint64_t hash);
  std::uint32_t Intern(std::string_view text) {
    return Intern(text, StringTable::Hash(text));
  }
  void WarmUp(std::span<const std::uint64_t> hashes) const {
    texts_.WarmUp(hashes);
  }

  std::string_view Text(std::uint32_t link) const { return texts_.Get(link); }
  // The text as stored, for a list to keep without a copy, for as long as
  // this table lives.
  StoredString Stored(std::uint32_t link) const { return texts_.Stored(link); }
  std::uint32_t Key(std::uint32_t link) const { return keys_[link]; }
  std::uint32_t key_count() const { return key_count_; }
  std::uint32_t size() const { return texts_.size(); }

  // Frees what only adding links needs: the index of the texts and their
  // grouping by folded forms. Text, Stored and Key still work; adding a
  // link later makes both anew.
  void StopAdding() {
    texts_.StopAdding();
    folds_.Clear();
    stopped_ = true;
  }
  // Frees everything.
  void Clear();

 private:
  StringTable texts_;
  std::vector<std::uint32_t> keys_;  // by id
  // Links grouped by their folded forms, by the group's first link.
  FoldedIndex folds_;
  std::uint32_t key_count_ = 0;
  bool stopped_ = false;  // folds_ is to be made anew before use
};

// What a crawl names, kept beyond it.
struct CrawlNames {
  LinkTable links;
  // The path on disk ("/" separators) of each file that some link found,
  // when the crawl keeps them (to locate links).
  StringTable files;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_LINK_TABLE_H_
