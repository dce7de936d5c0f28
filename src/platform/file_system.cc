#include "platform/file_system.h"

#include <cstring>

namespace quillon {

void ReadBuffer::Reserve(std::size_t n) {
  if (n <= capacity_) return;
  // Uninitialised on purpose: the bytes are about to be read over.
  std::unique_ptr<char[]> grown(new char[n]);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = n;
}

std::string FileSystem::WriteTemporaryFrom(
    const std::string& target,
    const std::function<bool(std::string& piece)>& next) {
  std::vector<std::string> pieces(1);
  while (next(pieces.back())) pieces.emplace_back();
  pieces.pop_back();
  return WriteTemporary(target, pieces);
}

}  // namespace quillon
