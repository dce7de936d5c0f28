// Stores byte strings in large blocks that never move, so that views of
// them stay valid and growth never copies what is already stored.
#ifndef QUILLON_TEXT_ARENA_H_
#define QUILLON_TEXT_ARENA_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

// A string stored in an Arena, held as one pointer: a table of millions of
// strings keeps eight bytes for each rather than a view's sixteen. Its
// length is kept in front of its bytes, in one byte for a string shorter
// than 128 bytes. A default-made one is the empty string.
class StoredString {
 public:
  StoredString() = default;

  std::string_view view() const {
    if (at_ == nullptr) return {};
    const auto size = static_cast<unsigned char>(*at_);
    if (size < 0x80) return {at_ + 1, size};
    return LongView(at_);
  }
  // Where the string lies, so that it can be brought into the cache before
  // it is read.
  const void* address() const { return at_; }

 private:
  friend class Arena;
  explicit StoredString(const char* at) : at_(at) {}
  static std::string_view LongView(const char* at);

  const char* at_ = nullptr;
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // The strings stored move with their blocks, where they stay; the arena
  // moved from is empty.
  Arena(Arena&& other) noexcept { *this = std::move(other); }
  Arena& operator=(Arena&& other) noexcept {
    if (this == &other) return *this;
    blocks_ = std::exchange(other.blocks_, {});
    next_ = std::exchange(other.next_, nullptr);
    left_ = std::exchange(other.left_, 0);
    next_block_ = std::exchange(other.next_block_, 0);
    return *this;
  }

  // A stable copy of `s`, as a view.
  std::string_view Store(std::string_view s);
  // A stable copy of `s`, as one pointer.
  StoredString StoreString(std::string_view s);
  // Frees every block; the strings stored are gone.
  void Clear();

 private:
  char* Allocate(std::size_t size);

  static constexpr std::size_t kBlock = 256 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_block_ = 0;
};

}  // namespace quillon

#endif  // QUILLON_TEXT_ARENA_H_
