/*
 * Interns byte strings under dense ids, using a flat table of 64-bit slots with linear probing and
 * a power-of-two size. Each slot holds a tag (the high 32 bits of the string's hash) above the
 * string's id plus one, and zero marks an empty slot. The tag both picks the starting slot and
 * screens out most mismatches before any string bytes are compared. Insert adds strings and grows
 * the table past three-quarters full. StopAdding drops the slots; Find then scans every string,
 * and the next Insert rebuilds the slots with Reindex.
 */
#include "text/string_table.h"

#include <cstring>

namespace quillon {

namespace {

// The low 32 bits of a slot hold id + 1; its complement selects the tag.
constexpr std::uint64_t kIdMask = 0xFFFFFFFFull;

inline void Warm(const void* p) { __builtin_prefetch(p); }

// A string's slot is found from the high half of its hash, the half that a
// slot keeps: the table grows without reading a string.
inline std::size_t Place(std::uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>(hash >> 32) & mask;
}

}  // namespace

// Starts with 64 slots; the size stays a power of two so that size - 1 works as a mask.
StringTable::StringTable() : slots_(64, 0) {}

std::uint64_t StringTable::Hash(std::string_view s) {
  // FNV-1a over 8-byte words, then a final mix: fast for short paths and
  // good enough for an open-addressing table.
  std::uint64_t h = 0xcbf29ce484222325ull ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    // memcpy reads the word without requiring the string's bytes to be aligned.
    std::memcpy(&w, s.data() + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; i < s.size(); ++i) {
    h = (h ^ static_cast<unsigned char>(s[i])) * 0x100000001b3ull;
  }
  // The final mix spreads every input bit into the high half, which alone picks the slot and forms
  // the tag.
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  h ^= h >> 32;
  return h;
}

void StringTable::StopAdding() { std::vector<std::uint64_t>().swap(slots_); }

void StringTable::Clear() {
  arena_.Clear();
  std::vector<StoredString>().swap(items_);
  // Resets to 64 empty slots rather than none, so the next Insert does not need a Reindex.
  slots_.assign(64, 0);
}

std::int64_t StringTable::Find(std::string_view s) const {
  // The slots were freed by StopAdding, so a linear scan is the only way to search.
  if (slots_.empty()) {
    for (std::size_t id = 0; id < items_.size(); ++id) {
      if (items_[id].view() == s) return static_cast<std::int64_t>(id);
    }
    return -1;
  }
  const std::uint64_t h = Hash(s);
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = h & ~kIdMask;
  for (std::size_t i = Place(h, mask); slots_[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t id =
        static_cast<std::uint32_t>(slots_[i] & kIdMask) - 1;
    if ((slots_[i] & ~kIdMask) == tag && Get(id) == s) return id;
  }
  return -1;
}

void StringTable::WarmUp(std::span<const std::uint64_t> hashes) const {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  // The id a lookup tries first, when the slot it starts at holds this
  // hash's tag; -1 otherwise.
  const auto first_id = [&](std::uint64_t hash) -> std::int64_t {
    const std::uint64_t slot = slots_[Place(hash, mask)];
    if (slot == 0 || (slot & ~kIdMask) != (hash & ~kIdMask)) return -1;
    return static_cast<std::int64_t>(slot & kIdMask) - 1;
  };
  // Each pass only issues prefetches, so the misses for all the hashes overlap; the next pass
  // reads what the previous one warmed. Only the first slot a lookup probes is covered.
  for (const std::uint64_t hash : hashes) Warm(&slots_[Place(hash, mask)]);
  for (const std::uint64_t hash : hashes) {
    const std::int64_t id = first_id(hash);
    if (id >= 0) Warm(&items_[static_cast<std::size_t>(id)]);
  }
  for (const std::uint64_t hash : hashes) {
    const std::int64_t id = first_id(hash);
    if (id >= 0) Warm(items_[static_cast<std::size_t>(id)].address());
  }
}

std::uint32_t StringTable::Insert(std::string_view s, std::uint64_t h,
                                  bool* added, StoredString stored) {
  if (slots_.empty()) Reindex();
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = h & ~kIdMask;
  std::size_t i = Place(h, mask);
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    const std::uint32_t id =
        static_cast<std::uint32_t>(slots_[i] & kIdMask) - 1;
    if ((slots_[i] & ~kIdMask) == tag && Get(id) == s) {
      if (added) *added = false;
      return id;
    }
  }
  const std::uint32_t id = size();
  // A stored string that has an address is kept as it is; otherwise the bytes are copied into this
  // table's arena.
  items_.push_back(stored.address() != nullptr ? stored
                                               : arena_.StoreString(s));
  // The slot is filled before Grow, so Grow moves it with the rest.
  slots_[i] = tag | (id + 1);
  if (added) *added = true;
  // Grows once the table is over three-quarters full. For example, with 64 slots the 49th string
  // gives 196 > 192, so the table doubles to 128.
  if (size() * 4 > slots_.size() * 3) Grow();
  return id;
}

void StringTable::Reindex() {
  std::size_t size = 64;
  while (items_.size() * 4 > size * 3) size *= 2;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::uint32_t id = 0; id < items_.size(); ++id) {
    const std::uint64_t h = Hash(items_[id].view());
    std::size_t i = Place(h, mask);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = (h & ~kIdMask) | (id + 1);
  }
}

void StringTable::Grow() {
  std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    // A slot keeps the hash's high half, so Place on the slot finds the same place as the full
    // hash, and no string is rehashed.
    std::size_t i = Place(slot, mask);
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_.swap(slots);
}

}  // namespace quillon
