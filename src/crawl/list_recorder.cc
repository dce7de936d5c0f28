#include "crawl/list_recorder.h"

#include <algorithm>

namespace quillon {

void ListRecorder::WalkOver() {
  // Each link recorded has a folded form of its own, so they go in as one
  // round, which the list sorts when it is next read. A large site has
  // millions: they are added a share at a time, into space reserved for
  // all of them.
  link_list_.Reserve(links_.size());
  constexpr std::size_t kShare = std::size_t{1} << 16;
  std::vector<StoredString> texts;
  texts.reserve(std::min(links_.size(), kShare));
  for (std::size_t at = 0; at < links_.size(); at += kShare) {
    const std::size_t end = std::min(links_.size(), at + kShare);
    texts.clear();
    for (std::size_t i = at; i < end; ++i) {
      texts.push_back(names_.links.Stored(links_[i]));
    }
    link_list_.AddAllStored(texts);
  }
  std::vector<std::uint32_t>().swap(links_);
}

}  // namespace quillon
