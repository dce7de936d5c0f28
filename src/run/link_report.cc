#include "run/link_report.h"

#include <algorithm>
#include <tuple>

#include "text/byte_string.h"

namespace quillon {
namespace {

bool Before(const LinkReport::Occurrence& a, const LinkReport::Occurrence& b) {
  // Byte order of the pages: compare as unsigned bytes.
  const int page = std::string_view(a.page).compare(b.page);
  if (page != 0) return page < 0;
  return std::tie(a.line, a.order) < std::tie(b.line, b.order);
}

void AppendPlace(std::string& out, const LinkReport::Occurrence& at) {
  out += EscapeLineBreaks(at.page);
  out += ':';
  out += DecimalText(at.line);
  out += ": ";
}

}  // namespace

std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

void LinkReport::PageEntered(std::string_view path) {
  pages_.emplace_back(path);
}

void LinkReport::AddTo(std::vector<Target>& targets,
                       std::unordered_map<std::uint32_t, std::size_t>& by_key,
                       const MetLink& link) {
  const auto [it, added] = by_key.try_emplace(link.target_key, targets.size());
  if (added) {
    std::string text(link.target);
    // A missing target is a path of the site: "/" separators, like pages.
    if (link.kind == TargetKind::kMissing) {
      std::replace(text.begin(), text.end(), '\\', '/');
    }
    targets.push_back({std::move(text), {}});
  }
  targets[it->second].links.push_back(
      {std::string(link.page), link.line, order_, std::string(link.href)});
}

void LinkReport::LinkMet(const MetLink& link) {
  ++order_;
  switch (link.kind) {
    case TargetKind::kMissing:
      AddTo(missing_, missing_by_key_, link);
      return;
    case TargetKind::kExternal:
      AddTo(external_, external_by_key_, link);
      return;
    case TargetKind::kPage:
    case TargetKind::kFile:
      if (link.case_mismatch) {
        mismatches_.push_back(
            {{std::string(link.page), link.line, order_, std::string(link.href)},
             std::string(link.file)});
      }
      return;
    case TargetKind::kSelf:
      return;
  }
}

void LinkReport::FileNamed(std::string_view path) { named_.emplace(path); }

void LinkReport::Finish(const std::vector<std::string>& page_files,
                        const std::function<bool(std::string_view)>& excluded) {
  orphans_.clear();
  for (const std::string& file : page_files) {
    if (named_.count(file) != 0) continue;
    if (!pages_.empty() && file == pages_.front()) continue;
    if (excluded && excluded(file)) continue;
    orphans_.push_back(file);
  }
  std::sort(orphans_.begin(), orphans_.end());
  for (std::vector<Target>* targets : {&missing_, &external_}) {
    for (Target& target : *targets) {
      std::sort(target.links.begin(), target.links.end(), Before);
    }
    std::sort(targets->begin(), targets->end(),
              [](const Target& a, const Target& b) {
                return Before(a.links.front(), b.links.front());
              });
  }
  std::sort(mismatches_.begin(), mismatches_.end(),
            [](const Mismatch& a, const Mismatch& b) { return Before(a.at, b.at); });
}

LinkReport::Counts LinkReport::counts() const {
  Counts counts;
  std::unordered_set<std::string_view> pages;
  for (const Target& target : missing_) {
    counts.broken_links += target.links.size();
    for (const Occurrence& link : target.links) pages.insert(link.page);
  }
  counts.missing_targets = missing_.size();
  counts.pages_with_broken_links = pages.size();
  counts.case_mismatches = mismatches_.size();
  counts.orphan_pages = orphans_.size();
  counts.external_links = external_.size();
  return counts;
}

std::string LinkReport::CheckText() const {
  std::vector<const Occurrence*> broken;
  for (const Target& target : missing_) {
    for (const Occurrence& link : target.links) broken.push_back(&link);
  }
  std::sort(broken.begin(), broken.end(),
            [](const Occurrence* a, const Occurrence* b) { return Before(*a, *b); });
  std::string out;
  for (const Occurrence* link : broken) {
    AppendPlace(out, *link);
    out += "broken link: ";
    out += EscapeLineBreaks(link->href);
    out += '\n';
  }
  for (const Mismatch& mismatch : mismatches_) {
    AppendPlace(out, mismatch.at);
    out += "letter case differs: ";
    out += EscapeLineBreaks(mismatch.at.href);
    out += " names ";
    out += EscapeLineBreaks(mismatch.file);
    out += '\n';
  }
  for (const std::string& orphan : orphans_) {
    out += EscapeLineBreaks(orphan);
    out += ": orphan page (no link reaches it)\n";
  }
  const Counts c = counts();
  const auto number = [](std::uint64_t n) {
    return DecimalText(static_cast<std::int64_t>(n));
  };
  out += number(c.broken_links) + " broken links to " +
         number(c.missing_targets) + " missing targets on " +
         number(c.pages_with_broken_links) + " pages; " +
         number(c.case_mismatches) + " letter-case mismatches; " +
         number(c.orphan_pages) + " orphan pages; " +
         number(c.external_links) + " external links not checked\n";
  return out;
}

}  // namespace quillon
