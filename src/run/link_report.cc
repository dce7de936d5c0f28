#include "run/link_report.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <utility>

#include "text/byte_string.h"
#include "text/failure.h"

namespace quillon {

namespace {

// Gathers `items` in place: afterwards items[i] is what was at from[i].
// `from` is a permutation; it is used up.
template <typename T>
void Gather(std::vector<T>& items, std::vector<std::uint32_t>& from) {
  for (std::uint32_t i = 0; i < from.size(); ++i) {
    if (from[i] == i) continue;
    T first = std::move(items[i]);
    std::uint32_t at = i;
    for (;;) {
      const std::uint32_t next = from[at];
      from[at] = at;
      if (next == i) {
        items[at] = std::move(first);
        break;
      }
      items[at] = std::move(items[next]);
      at = next;
    }
  }
}

// Appends `text` to `out` (a string or a size) with any control byte in it
// escaped: the lines are shown on a terminal, where a name or an href must
// neither add a line nor move the cursor.
template <typename Out>
void AppendOnOneLine(Out& out, std::string_view text) {
  if (HasControlByte(text)) {
    out += EscapeControlBytes(text);
  } else {
    out += text;
  }
}

// A text record: a count (seven bits to a byte, low bits first, the high
// bit telling that another follows), and for a counted text its bytes.
std::size_t PutCount(std::size_t value, char* out) {
  std::size_t n = 0;
  do {
    auto byte = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out[n++] = static_cast<char>(byte);
  } while (value != 0);
  return n;
}

std::size_t CountSize(std::size_t value) {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

std::size_t GetCount(const char*& p) {
  std::size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    value |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

std::size_t CountedSize(std::string_view text) {
  return CountSize(text.size()) + text.size();
}

std::size_t PutCounted(std::string_view text, char* out) {
  const std::size_t n = PutCount(text.size(), out);
  if (!text.empty()) std::memcpy(out + n, text.data(), text.size());
  return n + text.size();
}

std::string_view Counted(const char* p) {
  const std::size_t size = GetCount(p);
  return {p, size};
}

std::uint64_t PartsHash(std::uint32_t folder, std::string_view rest) {
  return StringTable::Hash(rest) ^ (folder * 0x9E3779B97F4A7C15ull);
}

}  // namespace

char* LinkReport::NewRecord(std::size_t size, std::uint32_t* id) {
  if (text_blocks_.empty() || size > text_block_size_ - text_block_used_) {
    // Blocks grow from 4 KB to the largest an id can reach into, so that
    // small sites stay small; a longer text gets a block of its own.
    // Ids are 32 bits, and the last block number is kept free so that an
    // id plus one still fits.
    if (text_blocks_.size() + 1 >= (std::size_t{1} << (32 - kTextBlockBits))) {
      throw Failure(FailureKind::kOutOfMemory,
                    "Out of memory: the link report holds more text than it "
                    "can number");
    }
    const std::size_t grown =
        text_blocks_.empty()
            ? std::size_t{4096}
            : std::min(text_block_size_ * 2, std::size_t{kTextPlaceMask} + 1);
    text_block_size_ = std::max(grown, size);
    text_blocks_.emplace_back(new char[text_block_size_]);
    text_block_used_ = 0;
  }
  *id = static_cast<std::uint32_t>(((text_blocks_.size() - 1) << kTextBlockBits) |
                                   text_block_used_);
  char* const p = text_blocks_.back().get() + text_block_used_;
  text_block_used_ += size;
  return p;
}

std::string_view LinkReport::Page(std::uint32_t page) const {
  return Counted(TextRecord(pages_[page]));
}

std::uint32_t LinkReport::StoreText(std::string_view text) {
  std::uint32_t id;
  PutCounted(text, NewRecord(CountedSize(text), &id));
  return id;
}

std::string_view LinkReport::Text(std::uint32_t id, std::string& room) const {
  const char* p = TextRecord(id);
  const std::size_t folder = GetCount(p);
  const std::string_view rest = Counted(p);
  if (folder == 0) return rest;
  room.assign(folders_.Get(static_cast<std::uint32_t>(folder - 1)));
  room.append(rest);
  return room;
}

bool LinkReport::IsText(std::uint32_t id, std::string_view text) const {
  const char* p = TextRecord(id);
  const std::size_t folder = GetCount(p);
  const std::string_view rest = Counted(p);
  if (folder == 0) return rest == text;
  const std::string_view head =
      folders_.Get(static_cast<std::uint32_t>(folder - 1));
  return text.size() == head.size() + rest.size() &&
         text.substr(0, head.size()) == head && text.substr(head.size()) == rest;
}

std::uint32_t LinkReport::StoreParts(std::uint32_t folder,
                                     std::string_view rest) {
  std::uint32_t id;
  char* p = NewRecord(CountSize(folder) + CountedSize(rest), &id);
  p += PutCount(folder, p);
  PutCounted(rest, p);
  return id;
}

std::uint32_t LinkReport::FolderOf(std::string_view text, std::size_t cut) {
  return cut == 0 ? 0 : folders_.Intern(text.substr(0, cut)) + 1;
}

std::uint32_t LinkReport::StoreNewText(std::string_view text) {
  const std::size_t cut = FolderEnd(text);
  return StoreParts(FolderOf(text, cut), text.substr(cut));
}

std::uint32_t LinkReport::KeepText(std::string_view text) {
  const std::size_t cut = FolderEnd(text);
  const std::uint32_t folder = FolderOf(text, cut);
  const std::string_view rest = text.substr(cut);
  // A slot holds the high half of the text's hash above its id plus one,
  // and that half places it, so that a probe reads a text only when the
  // hashes agree, and growing the index reads none.
  const std::uint64_t hash = PartsHash(folder, rest);
  const std::uint64_t high = hash & ~std::uint64_t{0xFFFFFFFF};
  if (text_index_.empty()) text_index_.assign(64, 0);
  const std::size_t mask = text_index_.size() - 1;
  std::size_t i = (hash >> 32) & mask;
  for (; text_index_[i] != 0; i = (i + 1) & mask) {
    const std::uint64_t slot = text_index_[i];
    if ((slot & ~std::uint64_t{0xFFFFFFFF}) != high) continue;
    const auto id = static_cast<std::uint32_t>(slot) - 1;
    const char* p = TextRecord(id);
    if (GetCount(p) == folder && Counted(p) == rest) return id;
  }
  const std::uint32_t id = StoreParts(folder, rest);
  text_index_[i] = high | (std::uint64_t{id} + 1);
  if (++text_indexed_ * 4 > text_index_.size() * 3) {
    std::vector<std::uint64_t> index(text_index_.size() * 2, 0);
    const std::size_t wider = index.size() - 1;
    for (const std::uint64_t slot : text_index_) {
      if (slot == 0) continue;
      std::size_t j = (slot >> 32) & wider;
      while (index[j] != 0) j = (j + 1) & wider;
      index[j] = slot;
    }
    text_index_.swap(index);
  }
  return id;
}

void LinkReport::PageEntered(std::string_view path) {
  pages_.push_back(StoreText(path));
}

void LinkReport::Add(std::vector<std::uint32_t>& targets,
                     std::vector<Link>& links,
                     std::vector<std::uint32_t>& by_key, const MetLink& link) {
  if (by_key.size() <= link.target_key) {
    by_key.resize(link.target_key + 1 + link.target_key / 2, 0);
  }
  std::uint32_t& slot = by_key[link.target_key];
  if (slot == 0) {
    // Each target is met first here, once: its text is stored without
    // being looked up.
    std::uint32_t text;
    if (link.kind == TargetKind::kMissing) {
      // A missing target is a path of the site: "/" separators, like pages.
      slashed_.assign(link.target);
      std::replace(slashed_.begin(), slashed_.end(), '\\', '/');
      text = StoreNewText(slashed_);
    } else {
      text = StoreNewText(link.target);
    }
    targets.push_back(text);
    slot = static_cast<std::uint32_t>(targets.size());
  }
  // A link's href is most often its target's own text.
  const std::uint32_t target_text = targets[slot - 1];
  const std::uint32_t href =
      IsText(target_text, link.href) ? target_text : KeepText(link.href);
  links.push_back({page_count() - 1, link.line, href, slot - 1});
}

void LinkReport::LinkMet(const MetLink& link) {
  switch (link.kind) {
    case TargetKind::kMissing:
      Add(missing_, missing_links_, missing_by_key_, link);
      return;
    case TargetKind::kExternal:
      Add(external_, external_links_, external_by_key_, link);
      return;
    case TargetKind::kPage:
    case TargetKind::kFile:
      if (link.case_mismatch) {
        mismatches_.push_back({page_count() - 1, link.line,
                               KeepText(link.href), KeepText(link.file)});
      }
      return;
    case TargetKind::kSelf:
      return;
  }
}

void LinkReport::IndexPages() {
  std::size_t size = 64;
  while (size < pages_.size() * 2) size *= 2;
  page_index_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::uint32_t page = 0; page < pages_.size(); ++page) {
    std::size_t i = StringTable::Hash(Page(page)) & mask;
    // A path entered twice keeps its first page.
    bool known = false;
    for (; page_index_[i] != 0; i = (i + 1) & mask) {
      if (Page(page_index_[i] - 1) == Page(page)) {
        known = true;
        break;
      }
    }
    if (!known) page_index_[i] = page + 1;
  }
  page_named_.assign(pages_.size(), false);
}

std::int64_t LinkReport::FindPage(std::string_view path) const {
  const std::size_t mask = page_index_.size() - 1;
  for (std::size_t i = StringTable::Hash(path) & mask; page_index_[i] != 0;
       i = (i + 1) & mask) {
    if (Page(page_index_[i] - 1) == path) return page_index_[i] - 1;
  }
  return -1;
}

void LinkReport::FileNamed(std::string_view path) {
  if (page_index_.empty()) {
    // The walk is over: no more links to look texts or targets up for.
    ForgetTextIndex();
    std::vector<std::uint32_t>().swap(missing_by_key_);
    std::vector<std::uint32_t>().swap(external_by_key_);
    IndexPages();
  }
  const std::int64_t page = FindPage(path);
  if (page >= 0) {
    page_named_[static_cast<std::size_t>(page)] = true;
  } else {
    named_.Intern(path);
  }
}

bool LinkReport::WasNamed(std::string_view path) const {
  const std::int64_t page = FindPage(path);
  if (page >= 0) return page_named_[static_cast<std::size_t>(page)];
  return named_.Find(path) >= 0;
}

void LinkReport::Order(std::vector<std::uint32_t>* targets,
                       std::vector<Link>& links,
                       std::vector<std::uint32_t>* by_place) const {
  // By place: page in byte order, then line; links on one line stay in
  // the order met. A counting sort by page, then each page's few links by
  // line.
  std::vector<std::uint32_t> start(pages_.size() + 1, 0);
  for (const Link& link : links) ++start[page_rank_[link.page] + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<std::uint32_t> from(links.size());
  for (std::uint32_t at = 0; at < links.size(); ++at) {
    from[start[page_rank_[links[at].page]]++] = at;
  }
  const auto by_line = [&links](std::uint32_t a, std::uint32_t b) {
    return links[a].line < links[b].line;
  };
  for (std::size_t r = 0, begin = 0; r < pages_.size(); ++r) {
    // start[r] is now where the links of the page of rank r end.
    const auto first = from.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = from.begin() + static_cast<std::ptrdiff_t>(start[r]);
    if (!std::is_sorted(first, last, by_line)) {
      std::stable_sort(first, last, by_line);
    }
    begin = start[r];
  }
  std::vector<std::uint32_t>().swap(start);
  Gather(links, from);
  if (targets == nullptr) return;
  // Each target's rank is that of its first link by place.
  constexpr std::uint32_t kUnranked = ~std::uint32_t{0};
  std::vector<std::uint32_t> rank(targets->size(), kUnranked);
  std::uint32_t next = 0;
  for (const Link& link : links) {
    if (rank[link.target] == kUnranked) rank[link.target] = next++;
  }
  // Grouped by target in rank order, each group by place: a counting sort.
  start.assign(targets->size() + 1, 0);
  for (const Link& link : links) ++start[rank[link.target] + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  for (std::uint32_t at = 0; at < links.size(); ++at) {
    from[start[rank[links[at].target]]++] = at;
  }
  std::vector<std::uint32_t>().swap(start);
  if (by_place != nullptr) {
    by_place->assign(links.size(), 0);
    for (std::uint32_t at = 0; at < from.size(); ++at) (*by_place)[from[at]] = at;
  }
  Gather(links, from);
  std::vector<std::uint32_t>().swap(from);
  std::vector<std::uint32_t> ordered(targets->size());
  for (std::size_t t = 0; t < targets->size(); ++t) ordered[rank[t]] = (*targets)[t];
  for (Link& link : links) link.target = rank[link.target];
  *targets = std::move(ordered);
}

void LinkReport::WhileWalking() {
  if (!lister_ || listed_) return;
  lister_([this](const std::string& file) {
    const std::size_t at = page_files_.size();
    page_files_.resize(at + CountedSize(file));
    PutCounted(file, page_files_.data() + at);
  });
  listed_ = true;
}

void LinkReport::Finish(const std::vector<std::string>& page_files,
                        const std::function<bool(std::string_view)>& excluded) {
  lister_ = [&page_files](const PageFileVisitor& visit) {
    for (const std::string& file : page_files) visit(file);
  };
  listed_ = false;
  page_files_.clear();
  FinishFromListing(excluded);
  lister_ = nullptr;
}

void LinkReport::FinishFromListing(
    const std::function<bool(std::string_view)>& excluded) {
  WhileWalking();
  ForgetTextIndex();
  if (page_index_.empty()) IndexPages();
  orphans_.clear();
  for (const char* p = page_files_.data(); p != page_files_.data() + page_files_.size();) {
    const std::string_view file = Counted(p);
    p = file.data() + file.size();
    if (WasNamed(file)) continue;
    if (!pages_.empty() && file == Page(0)) continue;
    if (excluded && excluded(file)) continue;
    orphans_.emplace_back(file);
  }
  std::string().swap(page_files_);
  listed_ = false;
  std::sort(orphans_.begin(), orphans_.end());
  std::vector<std::uint32_t>().swap(page_index_);
  std::vector<bool>().swap(page_named_);
  named_.Clear();

  std::vector<std::uint32_t> by_bytes(pages_.size());
  std::iota(by_bytes.begin(), by_bytes.end(), 0u);
  std::sort(by_bytes.begin(), by_bytes.end(),
            [this](std::uint32_t a, std::uint32_t b) {
              const std::string_view x = Page(a);
              const std::string_view y = Page(b);
              return x < y || (x == y && a < b);
            });
  page_rank_.assign(pages_.size(), 0);
  for (std::uint32_t r = 0; r < by_bytes.size(); ++r) page_rank_[by_bytes[r]] = r;

  Order(&missing_, missing_links_, &broken_by_place_);
  Order(&external_, external_links_, nullptr);
  Order(nullptr, mismatches_, nullptr);
  std::vector<std::uint32_t>().swap(missing_by_key_);
  std::vector<std::uint32_t>().swap(external_by_key_);

  counts_ = Counts();
  counts_.broken_links = missing_links_.size();
  counts_.missing_targets = missing_.size();
  std::vector<bool> holds_broken(pages_.size(), false);
  for (const Link& link : missing_links_) {
    if (!holds_broken[link.page]) {
      holds_broken[link.page] = true;
      ++counts_.pages_with_broken_links;
    }
  }
  counts_.case_mismatches = mismatches_.size();
  counts_.orphan_pages = orphans_.size();
  counts_.external_links = external_.size();
}

std::string LinkReport::CheckText() const {
  // A large site's lines run to tens of megabytes: they are measured first
  // and made in one piece.
  CheckTextSize size;
  WriteCheckText(size);
  std::string out;
  out.reserve(size.size);
  WriteCheckText(out);
  return out;
}

template <typename Out>
void LinkReport::WriteCheckText(Out& out) const {
  std::string room;
  const auto place = [&](const Link& link) {
    AppendOnOneLine(out, Page(link.page));
    char line[16];
    line[0] = ':';
    const char* end = std::to_chars(line + 1, line + sizeof line, link.line).ptr;
    out += std::string_view(line, static_cast<std::size_t>(end - line));
    out += ": ";
  };
  for (const std::uint32_t at : broken_by_place_) {
    const Link& link = missing_links_[at];
    place(link);
    out += "broken link: ";
    AppendOnOneLine(out, Text(link.href, room));
    out += '\n';
  }
  for (const Link& link : mismatches_) {
    place(link);
    out += "letter case differs: ";
    AppendOnOneLine(out, Text(link.href, room));
    out += " names ";
    AppendOnOneLine(out, Text(link.target, room));
    out += '\n';
  }
  for (const std::string& orphan : orphans_) {
    AppendOnOneLine(out, orphan);
    out += ": orphan page (no link reaches it)\n";
  }
  const auto number = [](std::uint64_t n) {
    return DecimalText(static_cast<std::int64_t>(n));
  };
  const Counts& c = counts_;
  out += number(c.broken_links) + " broken links to " +
         number(c.missing_targets) + " missing targets on " +
         number(c.pages_with_broken_links) + " pages; " +
         number(c.case_mismatches) + " letter-case mismatches; " +
         number(c.orphan_pages) + " orphan pages; " +
         number(c.external_links) + " external links not checked\n";
}

}  // namespace quillon
