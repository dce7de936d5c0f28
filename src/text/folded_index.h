// Groups strings by their case-folded form without storing that form: a flat
// open-addressing table of values (ids, indexes) whose strings the caller
// keeps, compared by folding on the fly. The first value inserted for a
// folded form stands for the whole group.
#ifndef QUILLON_TEXT_FOLDED_INDEX_H_
#define QUILLON_TEXT_FOLDED_INDEX_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/case_table.h"

namespace quillon {

class FoldedIndex {
 public:
  // `text_of(value)` must give the string of every value inserted so far.
  //
  // The value stored for the folded form of `text`, or -1.
  template <typename TextOf>
  std::int64_t Find(std::string_view text, TextOf text_of) const {
    if (slots_.empty()) return -1;
    const std::uint32_t tag = Tag(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = tag & mask; slots_[s].value != 0; s = (s + 1) & mask) {
      if (slots_[s].tag == tag &&
          CompareFolded(text_of(slots_[s].value - 1), text) == 0) {
        return slots_[s].value - 1;
      }
    }
    return -1;
  }

  // The value stored for the folded form of `text`; stores `value` for it
  // first when there is none (then `*inserted` is true).
  template <typename TextOf>
  std::uint32_t FindOrInsert(std::string_view text, std::uint32_t value,
                             TextOf text_of, bool* inserted = nullptr) {
    if (slots_.empty()) Resize(16);
    const std::uint32_t tag = Tag(text);
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = tag & mask;
    for (; slots_[s].value != 0; s = (s + 1) & mask) {
      if (slots_[s].tag == tag &&
          CompareFolded(text_of(slots_[s].value - 1), text) == 0) {
        if (inserted) *inserted = false;
        return slots_[s].value - 1;
      }
    }
    slots_[s] = {value + 1, tag};
    if (inserted) *inserted = true;
    if (++size_ * 2 > slots_.size()) Resize(slots_.size() * 2);
    return value;
  }

  // Capacity for `n` groups without growing.
  void Reserve(std::size_t n) {
    std::size_t capacity = 16;
    while (capacity < n * 2) capacity *= 2;
    if (capacity > slots_.size()) Resize(capacity);
  }

  void Clear() {
    std::vector<Slot>().swap(slots_);
    size_ = 0;
  }

 private:
  // A value and the high half of its string's folded hash, which places
  // it: growing the table reads no string.
  struct Slot {
    std::uint32_t value;  // value + 1; 0 is empty
    std::uint32_t tag;
  };
  static std::uint32_t Tag(std::string_view text) {
    return static_cast<std::uint32_t>(FoldedHash(text) >> 32);
  }
  void Resize(std::size_t capacity) {
    std::vector<Slot> slots(capacity, Slot{0, 0});
    const std::size_t mask = capacity - 1;
    for (const Slot& slot : slots_) {
      if (slot.value == 0) continue;
      std::size_t t = slot.tag & mask;
      while (slots[t].value != 0) t = (t + 1) & mask;
      slots[t] = slot;
    }
    slots_.swap(slots);
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace quillon

#endif  // QUILLON_TEXT_FOLDED_INDEX_H_
