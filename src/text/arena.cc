#include "text/arena.h"

#include <algorithm>
#include <cstring>

namespace quillon {
namespace {

// A length is written seven bits to a byte, low bits first; the high bit
// of a byte says that another follows.
std::size_t LengthBytes(std::size_t length) {
  std::size_t n = 1;
  while (length >= 0x80) {
    length >>= 7;
    ++n;
  }
  return n;
}

void PutLength(std::size_t length, char* out) {
  do {
    auto byte = static_cast<unsigned char>(length & 0x7F);
    length >>= 7;
    if (length != 0) byte |= 0x80;
    *out++ = static_cast<char>(byte);
  } while (length != 0);
}

}  // namespace

std::string_view StoredString::LongView(const char* at) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return {at, length};
}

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

StoredString Arena::StoreString(std::string_view s) {
  const std::size_t head = LengthBytes(s.size());
  char* const p = Allocate(head + s.size());
  PutLength(s.size(), p);
  if (!s.empty()) std::memcpy(p + head, s.data(), s.size());
  return StoredString(p);
}

void Arena::Clear() {
  std::vector<std::unique_ptr<char[]>>().swap(blocks_);
  next_ = nullptr;
  left_ = 0;
  next_block_ = 0;
}

}  // namespace quillon
