#include "crawl/link_table.h"

namespace quillon {

std::uint32_t LinkTable::Intern(std::string_view text, std::uint64_t hash) {
  bool added = false;
  const std::uint32_t id = texts_.Intern(text, hash, &added);
  if (!added) return id;
  if (stopped_) {
    // The groups as they were: each link in the order of its id, so that
    // each group's first link is the one it had.
    stopped_ = false;
    const auto text_of = [this](std::uint32_t link) {
      return texts_.Get(link);
    };
    for (std::uint32_t link = 0; link < id; ++link) {
      bool ignored = false;
      folds_.FindOrInsert(texts_.Get(link), link, text_of, &ignored);
    }
  }
  bool new_form = false;
  const std::uint32_t first = folds_.FindOrInsert(
      text, id, [this](std::uint32_t link) { return texts_.Get(link); },
      &new_form);
  keys_.push_back(new_form ? key_count_++ : keys_[first]);
  return id;
}

void LinkTable::Clear() {
  texts_.Clear();
  std::vector<std::uint32_t>().swap(keys_);
  folds_.Clear();
  key_count_ = 0;
  stopped_ = false;
}

}  // namespace quillon
