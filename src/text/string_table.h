// Interns byte strings: each distinct string gets a dense id, 0, 1, 2, ...
// in the order first seen. The bytes live in one arena and the index is a
// flat open-addressing table, so that a crawl of hundreds of thousands of
// paths costs a few allocations rather than one per string. The crawl, the
// located report and the JSON report all keep their strings here.
#ifndef QUILLON_TEXT_STRING_TABLE_H_
#define QUILLON_TEXT_STRING_TABLE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/arena.h"

namespace quillon {

class StringTable {
 public:
  StringTable();

  // The id of `s`, adding it when new; `*added` says which.
  std::uint32_t Intern(std::string_view s, bool* added = nullptr) {
    return Intern(s, Hash(s), added);
  }
  // The same with `hash` = Hash(s), made beforehand.
  std::uint32_t Intern(std::string_view s, std::uint64_t hash, bool* added) {
    return Insert(s, hash, added, StoredString());
  }
  // The same for a string stored elsewhere: when new, the table keeps
  // `stored` itself rather than a copy, so its arena must live as long as
  // the table is used.
  std::uint32_t InternStored(StoredString stored, std::uint64_t hash,
                             bool* added = nullptr) {
    return Insert(stored.view(), hash, added, stored);
  }
  // The id of `s`, or -1 when it is not in the table.
  std::int64_t Find(std::string_view s) const;

  static std::uint64_t Hash(std::string_view s);

  // Brings into the cache what looking up strings of these hashes will
  // read, for a caller with many lookups at hand: a lookup goes to the
  // table, then to the string's place, then to its bytes, each far apart
  // in a large table; warmed together, their misses overlap.
  void WarmUp(std::span<const std::uint64_t> hashes) const;

  std::string_view Get(std::uint32_t id) const { return items_[id].view(); }
  // The string `id` as stored, for another table or list to keep without
  // a copy.
  StoredString Stored(std::uint32_t id) const { return items_[id]; }
  std::uint32_t size() const {
    return static_cast<std::uint32_t>(items_.size());
  }
  // Frees the index that finding and adding strings needs, for a table
  // that is only read from now on (Get, Stored); finding a string then
  // reads every one, and adding one makes the index anew.
  void StopAdding();
  // Frees every string; the table is empty afterwards.
  void Clear();

 private:
  std::uint32_t Insert(std::string_view s, std::uint64_t hash, bool* added,
                       StoredString stored);
  void Grow();
  void Reindex();

  Arena arena_;
  std::vector<StoredString> items_;
  // A slot holds the high half of the hash above id + 1 (0 is empty).
  std::vector<std::uint64_t> slots_;
};

}  // namespace quillon

#endif  // QUILLON_TEXT_STRING_TABLE_H_
