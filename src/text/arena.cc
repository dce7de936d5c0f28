#include "text/arena.h"

#include <algorithm>
#include <cstring>

#include "text/byte_string.h"

namespace quillon {

char* Arena::Allocate(std::size_t size) {
  if (size > left_) {
    // Blocks grow from 4 KB to kBlock, so that small sites stay small; a
    // string larger than a block gets a block of its own.
    next_block_ = next_block_ == 0 ? 4096 : std::min(next_block_ * 2, kBlock);
    const std::size_t block = std::max(size, next_block_);
    blocks_.emplace_back(new char[block]);
    next_ = blocks_.back().get();
    left_ = block;
  }
  char* const p = next_;
  next_ += size;
  left_ -= size;
  return p;
}

std::string_view Arena::Store(std::string_view s) {
  if (s.empty()) return {};
  char* const p = Allocate(s.size());
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

// The length goes first, as a count (see PutCount).
const char* Arena::StoreCounted(std::string_view s) {
  char* const p = Allocate(CountedSize(s));
  PutCounted(s, p);
  return p;
}

std::string_view Arena::CountedLong(const char* p) {
  const std::size_t size = GetCount(p);
  return {p, size};
}

void Arena::Clear() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  next_ = nullptr;
  left_ = 0;
  next_block_ = 0;
}

}  // namespace quillon
