#include "crawl/page_store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "crawl/href_reader.h"
#include "text/byte_string.h"
#include "text/case_table.h"
#include "text/failure.h"
#include "text/site_path.h"

namespace quillon {
namespace {

// A crawl too large for the records is, in effect, out of memory.
[[noreturn]] void ThrowTooLarge() {
  throw Failure(FailureKind::kOutOfMemory, "Out of memory");
}

}  // namespace

void PageStore::Keep(std::uint32_t spelling, const ParsedPage& parsed) {
  ++pages_read_;
  if (parsed.failure) {
    KeepFailure(spelling, parsed.failure);
    return;
  }
  ClassifyHrefs(parsed);
  if (locate_) {
    JudgeMismatchesFromDisk(spelling, parsed);
    const std::string_view path = classifier_.PagePath(spelling);
    const std::size_t last = path.rfind('\\');
    page_folder_.assign(
        path.substr(0, last == std::string_view::npos ? 0 : last));
  }
  data_scratch_.assign(reinterpret_cast<const char*>(&parsed.mtime),
                       sizeof parsed.mtime);
  if (locate_) AppendIds(parsed, data_scratch_);
  AppendTargets(data_scratch_);
  if (data_scratch_.size() > std::numeric_limits<std::uint32_t>::max()) {
    ThrowTooLarge();
  }
  const std::uint32_t key = classifier_.PageKey(spelling);
  Page& page = PageOf(key);
  page.spelling = spelling;
  page.data = data_.Store(data_scratch_).data();
  page.size = static_cast<std::uint32_t>(data_scratch_.size());
  KeepFacts(key, parsed);
}

void PageStore::ClassifyHrefs(const ParsedPage& parsed) {
  // A page's lookups go to tables far larger than the cache: they are
  // warmed all at once, so that their misses overlap, before any is made.
  // That is 4.5% of the 100k row's wall time, 3% of the heavy chain's.
  hrefs_.clear();
  local_hashes_.clear();
  external_hashes_.clear();
  parsed.ForEachHref([&](const HrefRecord& read) {
    const std::uint64_t hash = StringTable::Hash(read.text);
    hrefs_.push_back({read, hash, {}});
    if (read.kind == HrefKind::kLocal) local_hashes_.push_back(hash);
    if (read.kind == HrefKind::kExternal) external_hashes_.push_back(hash);
  });
  classifier_.WarmUp(local_hashes_, external_hashes_);
  for (Href& href : hrefs_) {
    const ReferenceSource source = href.read.source;
    href.target =
        classifier_.Classify(href.read.kind, href.read.text, href.hash,
                             source != ReferenceSource::kAnchor);
    if (source == ReferenceSource::kAnchor) {
      if (queueing_ && href.target.kind == TargetKind::kPage) {
        Queue(href.target.id);
      }
    } else if (source == ReferenceSource::kResource &&
               href.target.kind == TargetKind::kMissing &&
               ExistsFollowingLinks(href.read.text, href.hash)) {
      // A server follows symbolic links wherever they lead; so does the
      // test of a file the page loads, which is never read.
      href.target = {TargetKind::kFile, 0, false, 0};
    }
  }
}

bool PageStore::ExistsFollowingLinks(std::string_view path,
                                     std::uint64_t hash) {
  // Many pages load the same missing file (a theme's stylesheet): the
  // system is asked once for each path.
  bool added = false;
  const std::uint32_t id = tested_paths_.Intern(path, hash, &added);
  if (added) {
    path_exists_.push_back(
        site_.fs().FileExistsFollowingLinks(SitePath::Slashed(path)));
  }
  return path_exists_[id];
}

void PageStore::JudgeMismatchesFromDisk(std::uint32_t spelling,
                                        const ParsedPage& parsed) {
  // The page was read under the letter case of the link that led to it; a
  // server resolves its links against its name on disk, and only a link
  // that fails there is a mismatch.
  if (classifier_.SpelledAsOnDisk(spelling)) return;
  page_on_disk_.clear();
  for (Href& href : hrefs_) {
    if (!href.target.case_mismatch) continue;
    if (page_on_disk_.empty() && FindRealPath(spelling, page_on_disk_)) {
      SitePath::BackslashedInto(std::string(page_on_disk_), page_on_disk_);
      recheck_reader_.SetPage(
          page_on_disk_, parsed.meta.has_base
                             ? std::optional<std::string_view>(parsed.meta.base)
                             : std::nullopt);
    }
    std::string_view text;
    const HrefKind kind = page_on_disk_.empty()
                              ? HrefKind::kLocal
                              : recheck_reader_.Read(href.read.href, &text);
    if (kind == HrefKind::kSelf) {
      // A fragment-only link names the page itself, whatever its name.
      href.target.case_mismatch = false;
    } else if (!page_on_disk_.empty() && kind == HrefKind::kLocal) {
      const ClassifiedTarget again =
          classifier_.Classify(HrefKind::kLocal, text);
      if (again.kind == href.target.kind) {
        // The walk goes on to the page the link led to; only whether it
        // is a mismatch, and of which file, comes from the name on disk.
        href.target.case_mismatch = again.case_mismatch;
        href.target.file = again.file;
      }
    }
  }
}

void PageStore::AppendIds(const ParsedPage& parsed, std::string& out) {
  ids_.assign(parsed.ids.begin(), parsed.ids.end());
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  if (ids_.size() >= (1u << 28)) ThrowTooLarge();
  const auto count = static_cast<std::uint32_t>(ids_.size());
  out.append(reinterpret_cast<const char*>(&count), sizeof count);
  out.append(reinterpret_cast<const char*>(ids_.data()),
             ids_.size() * sizeof ids_[0]);
}

void PageStore::AppendTargets(std::string& out) {
  for (const Href& href : hrefs_) {
    const ClassifiedTarget& target = href.target;
    if (target.kind == TargetKind::kSelf) continue;
    const ReferenceSource source = href.read.source;
    // Other addresses a page names only keep pages from being orphans,
    // which the files found tell; a file the page loads is reported only
    // when it is missing or found by ignoring letter case.
    if (source == ReferenceSource::kNaming) continue;
    const bool linked = target.kind == TargetKind::kMissing ||
                        target.kind == TargetKind::kExternal;
    if (source == ReferenceSource::kResource &&
        target.kind != TargetKind::kMissing && !target.case_mismatch) {
      continue;
    }
    // What the tag says, as the web reads its characters.
    std::string_view written;
    const bool fragment = locate_ && parse_.ids &&
                          target.kind == TargetKind::kPage &&
                          source != ReferenceSource::kResource &&
                          HoldsFragment(href.read.href, written);
    const bool located =
        locate_ && (linked || target.case_mismatch || fragment);
    // Other files are kept only when they are mismatches.
    if (target.kind == TargetKind::kFile && !located) continue;
    if (target.id >= TargetRecord::kIds) ThrowTooLarge();
    TargetRecord(target.kind, target.id, located, target.folder).AppendTo(out);
    if (!located) continue;
    if (written.data() == nullptr) Written(href.read.href, written);
    // A link's text is what the reader made of the href, lower-cased for a
    // missing target: most hrefs of links are that text, or that text less
    // the page's folder.
    LocationRecord::Href kept = LocationRecord::Href::kFollows;
    std::uint32_t size = static_cast<std::uint32_t>(written.size());
    if (linked && (target.kind == TargetKind::kExternal
                       ? written == href.read.text
                       : IsLowerCaseOf(written, href.read.text))) {
      kept = LocationRecord::Href::kOwnText;
    } else if (target.kind == TargetKind::kMissing) {
      if (const auto climb = FolderTextClimb(written, href.read.text)) {
        kept = LocationRecord::Href::kFolderText;
        size = *climb;
      }
    }
    if (written.size() > std::numeric_limits<std::uint32_t>::max()) {
      ThrowTooLarge();
    }
    LocationRecord(href.read.line, target.case_mismatch, target.file, kept,
                   size, source, href.read.attribute)
        .AppendTo(out);
    if (kept == LocationRecord::Href::kFollows) out.append(written);
  }
}

std::optional<std::uint32_t> PageStore::FolderTextClimb(
    std::string_view written, std::string_view resolved) {
  // An href that stays in the page's folder, or climbs out of it with
  // "../" only at its start, is the resolved path less the folders it
  // starts in, lower-cased, with "/" for "\\".
  std::uint32_t climb = 0;
  while (written.substr(0, 3) == "../") {
    written.remove_prefix(3);
    ++climb;
  }
  const auto folders = static_cast<std::uint32_t>(
      page_folder_.empty()
          ? 0
          : std::count(page_folder_.begin(), page_folder_.end(), '\\') + 1);
  if (climb > kMaxFolderTextClimb || climb > folders ||
      (folders == 0 && climb == 0) ||
      written.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  // The folders the href starts in: the page's, less those it climbs.
  std::size_t start = 0;
  for (std::uint32_t kept = folders - climb; kept > 0; --kept) {
    start = page_folder_.find('\\', start);
    start = start == std::string::npos ? page_folder_.size() : start + 1;
  }
  const std::string_view prefix =
      std::string_view(page_folder_).substr(0, start == 0 ? 0 : start - 1);
  if (!prefix.empty()) {
    if (resolved.size() <= prefix.size() ||
        resolved.compare(0, prefix.size(), prefix) != 0 ||
        resolved[prefix.size()] != '\\') {
      return std::nullopt;
    }
    resolved.remove_prefix(prefix.size() + 1);
  }
  if (resolved.size() != written.size()) return std::nullopt;
  backslashed_.assign(written);
  std::replace(backslashed_.begin(), backslashed_.end(), '/', '\\');
  if (!IsLowerCaseOf(backslashed_, resolved)) return std::nullopt;
  return climb;
}

void PageStore::Written(std::string_view href, std::string_view& written) {
  written = WrittenHref(href, decoded_);
}

bool PageStore::HoldsFragment(std::string_view href,
                              std::string_view& written) {
  if (href.find('#') == std::string_view::npos) return false;
  Written(href, written);
  return !FragmentOf(written).empty();
}

PageStore::IdHashes PageStore::Ids(const Page& page) const {
  std::uint32_t count = 0;
  std::memcpy(&count, page.data + sizeof(std::int64_t), sizeof count);
  return {page.data + sizeof(std::int64_t) + sizeof count, count};
}

bool PageStore::IdHashes::Holds(std::uint64_t hash) const {
  // The hashes lie in ascending order, not aligned for loading in place.
  std::size_t low = 0, high = count;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    std::uint64_t at;
    std::memcpy(&at, bytes + mid * sizeof at, sizeof at);
    if (at == hash) return true;
    if (at < hash) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return false;
}

std::string_view PageStore::TargetsOf(const Page& page) const {
  std::size_t header = sizeof(std::int64_t);
  if (locate_) {
    header += sizeof(std::uint32_t) + Ids(page).count * sizeof(std::uint64_t);
  }
  return {page.data + header, page.size - header};
}

bool PageStore::HasId(std::uint32_t key, std::string_view fragment) {
  // A page not read (a redirect's target that no anchor reaches) is not
  // judged.
  if (key >= pages_.size() || pages_[key].data == nullptr) return true;
  const IdHashes ids = Ids(pages_[key]);
  return FragmentNamesAnId(
      fragment, [&ids](std::uint64_t hash) { return ids.Holds(hash); },
      decoded_);
}

void PageStore::KeepFacts(std::uint32_t key, const ParsedPage& parsed) {
  if (!SitePath::SameWithSlashes(parsed.file, classifier_.PageEntry(key))) {
    files_[key] = parsed.file;
  } else if (!files_.empty()) {
    files_.erase(key);
  }
  if (parsed.meta.noindex) {
    noindex_.Set(key);
  } else {
    noindex_.Clear(key);
  }
  if (parsed.canonical_path) {
    canonical_[key] = *parsed.canonical_path;
  } else if (!canonical_.empty()) {
    canonical_.erase(key);
  }
  if (parsed.meta.has_canonical) {
    canonical_hrefs_[key] = parsed.meta.canonical;
  } else if (!canonical_hrefs_.empty()) {
    canonical_hrefs_.erase(key);
  }
  if (parsed.meta.has_redirect) {
    redirect_.Set(key);
    if (locate_) KeepRedirectTarget(key);
  } else {
    redirect_.Clear(key);
    if (!redirect_targets_.empty()) redirect_targets_.erase(key);
  }
  if (!parsed.alternates.empty()) {
    alternates_[key] = parsed.alternates;
  } else if (!alternates_.empty()) {
    alternates_.erase(key);
  }
}

void PageStore::KeepRedirectTarget(std::uint32_t key) {
  redirect_targets_.erase(key);
  for (const Href& href : hrefs_) {
    if (href.read.source != ReferenceSource::kRedirect) continue;
    std::string_view written;
    redirect_targets_[key] = href.target.kind == TargetKind::kPage &&
                                     !HoldsFragment(href.read.href, written)
                                 ? classifier_.PageKey(href.target.id)
                                 : kFragmentDropped;
    return;
  }
}

PageStore::PageFacts PageStore::Facts(std::uint32_t key) const {
  PageFacts facts;
  if (!files_.empty()) {
    const auto file = files_.find(key);
    if (file != files_.end()) facts.file = file->second;
  }
  facts.noindex = noindex_.Test(key);
  if (!canonical_.empty()) {
    const auto canonical = canonical_.find(key);
    if (canonical != canonical_.end()) facts.canonical = canonical->second;
  }
  if (!canonical_hrefs_.empty()) {
    const auto href = canonical_hrefs_.find(key);
    if (href != canonical_hrefs_.end()) facts.canonical_href = href->second;
  }
  facts.redirect = redirect_.Test(key);
  if (!alternates_.empty()) {
    const auto alternates = alternates_.find(key);
    if (alternates != alternates_.end()) facts.alternates = alternates->second;
  }
  return facts;
}

void PageStore::KeepFailure(std::uint32_t spelling,
                            std::exception_ptr failure) {
  failures_.push_back(std::move(failure));
  Page& page = PageOf(classifier_.PageKey(spelling));
  page.spelling = spelling;
  page.data = nullptr;
  page.size = static_cast<std::uint32_t>(failures_.size() - 1);
}

bool PageStore::FindRealPath(std::uint32_t spelling, std::string& real) {
  const std::string_view path = classifier_.PagePath(spelling);
  if (classifier_.SpelledAsOnDisk(spelling)) {
    SitePath::SlashedInto(path, real);
    return true;
  }
  const std::optional<SiteFolder::PageFile> file = site_.FindPage(path);
  if (!file) return false;
  real = file->real_path();
  return true;
}

void PageStore::KeepNotFound(std::uint32_t spelling) {
  KeepFailure(spelling, std::make_exception_ptr(SiteFolder::NotFound(
                            classifier_.PagePath(spelling))));
}

void PageStore::ReadHere(std::uint32_t spelling) {
  if (!FindRealPath(spelling, real_path_)) {
    KeepNotFound(spelling);
    return;
  }
  ParsePage(site_.fs(), real_path_, classifier_.PagePath(spelling), buffer_,
            reader_, parsed_here_, parse_);
  Keep(spelling, parsed_here_);
}

void PageStore::ReadAll(std::uint32_t start, ThreadUse threads,
                        std::size_t pages_before_thread) {
  queueing_ = true;
  Queue(start);
  // A second thread reads and parses pages while this one classifies their
  // hrefs; when the thread has nothing ready, this one reads too. It is
  // started once the site proves larger than a few pages.
  for (std::size_t pages_read = 0;
       !queue_.empty() &&
       !UseSecondThread(threads, pages_read, pages_before_thread);
       ++pages_read) {
    const std::uint32_t spelling = queue_.front();
    queue_.pop_front();
    ReadHere(spelling);
  }
  if (!queue_.empty()) ReadQueuedAhead();
  queueing_ = false;
  std::deque<std::uint32_t>().swap(queue_);
  queued_ = KeyFlags();
  // The pages are left with the capacity they grew to: fitting them would copy
  // them all at the crawl's peak of memory.
}

void PageStore::ReadQueuedAhead() {
  PageReadAhead ahead(site_.fs(), parse_, &address_);
  std::uint32_t posted[PageReadAhead::kSlots];  // spellings, by slot
  const auto read_ahead = [&] {
    for (;;) {
      // Keep the thread supplied, leaving a lone page to this thread.
      while (!queue_.empty() && ahead.HasFreeSlot() &&
             (ahead.in_flight() > 0 || queue_.size() > 1)) {
        const std::uint32_t spelling = queue_.front();
        queue_.pop_front();
        if (!FindRealPath(spelling, real_path_)) {
          KeepNotFound(spelling);
          continue;
        }
        posted[ahead.next_number() % PageReadAhead::kSlots] = spelling;
        ahead.Post(real_path_, classifier_.PagePath(spelling));
      }
      if (ahead.in_flight() > 0 && (queue_.empty() || ahead.OldestReady())) {
        const ParsedPage& parsed = ahead.Oldest();
        Keep(posted[(ahead.next_number() - ahead.in_flight()) %
                    PageReadAhead::kSlots],
             parsed);
        ahead.Release();
        continue;
      }
      if (queue_.empty()) break;
      const std::uint32_t spelling = queue_.front();
      queue_.pop_front();
      ReadHere(spelling);
    }
  };
  RunTasks(
      true,
      [&] {
        // The reading thread ends when the crawl does, also on failure.
        try {
          read_ahead();
        } catch (...) {
          ahead.Close();
          throw;
        }
        ahead.Close();
      },
      [&] { ahead.ReadUntilClosed(); });
}

PageStore::PageData PageStore::Enter(std::uint32_t spelling) {
  const std::uint32_t key = classifier_.PageKey(spelling);
  if (key >= pages_.size() || pages_[key].spelling != spelling) {
    // Not read ahead, or read under another spelling, which may resolve
    // its links against a folder of another letter case.
    ReadHere(spelling);
  }
  const Page& page = pages_[key];
  if (page.data == nullptr) std::rethrow_exception(failures_[page.size]);
  PageData data;
  std::memcpy(&data.mtime, page.data, sizeof data.mtime);
  data.targets = TargetsOf(page);
  return data;
}

}  // namespace quillon
