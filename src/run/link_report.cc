#include "run/link_report.h"

#include <algorithm>
#include <numeric>
#include <tuple>

#include "text/byte_string.h"

namespace quillon {

void LinkReport::PageEntered(std::string_view path) {
  pages_.push_back(page_paths_.Store(path));
}

void LinkReport::Add(std::vector<std::uint32_t>& targets,
                     std::vector<Link>& links,
                     std::vector<std::uint32_t>& by_key, const MetLink& link) {
  if (by_key.size() <= link.target_key) {
    by_key.resize(link.target_key + 1 + link.target_key / 2, 0);
  }
  std::uint32_t& slot = by_key[link.target_key];
  if (slot == 0) {
    std::uint32_t text;
    if (link.kind == TargetKind::kMissing) {
      // A missing target is a path of the site: "/" separators, like pages.
      std::string slashed(link.target);
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      text = KeepText(slashed);
    } else {
      text = KeepText(link.target);
    }
    targets.push_back(text);
    slot = static_cast<std::uint32_t>(targets.size());
  }
  // An external link's href is most often its own text.
  const std::uint32_t href =
      link.kind == TargetKind::kExternal && Text(targets[slot - 1]) == link.href
          ? targets[slot - 1]
          : KeepText(link.href);
  links.push_back({page_count() - 1, link.line, order_, href, slot - 1});
}

void LinkReport::LinkMet(const MetLink& link) {
  ++order_;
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
        mismatches_.push_back({page_count() - 1, link.line, order_,
                               KeepText(link.href), KeepText(link.file)});
      }
      return;
    case TargetKind::kSelf:
      return;
  }
}

void LinkReport::FileNamed(std::string_view path) { named_.Intern(path); }

void LinkReport::Order(std::vector<std::uint32_t>* targets,
                       std::vector<Link>& links) const {
  const auto place = [this](const Link& a) {
    return std::make_tuple(page_rank_[a.page], a.line, a.order);
  };
  std::sort(links.begin(), links.end(),
            [&](const Link& a, const Link& b) { return place(a) < place(b); });
  if (targets == nullptr) return;
  // Each target's rank is that of its first link by place.
  constexpr std::uint32_t kUnranked = ~std::uint32_t{0};
  std::vector<std::uint32_t> rank(targets->size(), kUnranked);
  std::uint32_t next = 0;
  for (const Link& link : links) {
    if (rank[link.target] == kUnranked) rank[link.target] = next++;
  }
  std::stable_sort(links.begin(), links.end(), [&](const Link& a, const Link& b) {
    return rank[a.target] < rank[b.target];
  });
  std::vector<std::uint32_t> ordered(targets->size());
  for (std::size_t t = 0; t < targets->size(); ++t) ordered[rank[t]] = (*targets)[t];
  for (Link& link : links) link.target = rank[link.target];
  *targets = std::move(ordered);
}

void LinkReport::Finish(const std::vector<std::string>& page_files,
                        const std::function<bool(std::string_view)>& excluded) {
  FinishFromWalk(
      [&page_files](const PageFileVisitor& visit) {
        for (const std::string& file : page_files) visit(file);
      },
      excluded);
}

void LinkReport::FinishFromWalk(
    const std::function<void(const PageFileVisitor&)>& for_each_page_file,
    const std::function<bool(std::string_view)>& excluded) {
  orphans_.clear();
  for_each_page_file([&](const std::string& file) {
    if (named_.Find(file) >= 0) return;
    if (!pages_.empty() && file == pages_.front()) return;
    if (excluded && excluded(file)) return;
    orphans_.push_back(file);
  });
  std::sort(orphans_.begin(), orphans_.end());
  named_.Clear();

  std::vector<std::uint32_t> by_bytes(pages_.size());
  std::iota(by_bytes.begin(), by_bytes.end(), 0u);
  std::sort(by_bytes.begin(), by_bytes.end(),
            [this](std::uint32_t a, std::uint32_t b) {
              return std::tie(pages_[a], a) < std::tie(pages_[b], b);
            });
  page_rank_.assign(pages_.size(), 0);
  for (std::uint32_t r = 0; r < by_bytes.size(); ++r) page_rank_[by_bytes[r]] = r;

  Order(&missing_, missing_links_);
  Order(&external_, external_links_);
  Order(nullptr, mismatches_);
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
  std::vector<Link> broken = missing_links_;
  std::sort(broken.begin(), broken.end(), [this](const Link& a, const Link& b) {
    return std::make_tuple(page_rank_[a.page], a.line, a.order) <
           std::make_tuple(page_rank_[b.page], b.line, b.order);
  });
  std::string out;
  const auto place = [&](const Link& link) {
    out += EscapeLineBreaks(Page(link.page));
    out += ':';
    out += DecimalText(link.line);
    out += ": ";
  };
  for (const Link& link : broken) {
    place(link);
    out += "broken link: ";
    out += EscapeLineBreaks(Text(link.href));
    out += '\n';
  }
  for (const Link& link : mismatches_) {
    place(link);
    out += "letter case differs: ";
    out += EscapeLineBreaks(Text(link.href));
    out += " names ";
    out += EscapeLineBreaks(Text(link.target));
    out += '\n';
  }
  for (const std::string& orphan : orphans_) {
    out += EscapeLineBreaks(orphan);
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
  return out;
}

}  // namespace quillon
