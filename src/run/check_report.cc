#include "run/check_report.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <utility>

#include "crawl/href_reader.h"
#include "text/byte_string.h"
#include "text/site_path.h"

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

}  // namespace

void CheckReport::PageEntered(const EnteredPage& page) {
  pages_.push_back(page_paths_.StoreString(page.file));
}

void CheckReport::Add(std::vector<std::uint32_t>& targets,
                      std::vector<Link>& links, std::uint32_t kind_bit,
                      const MetLink& link) {
  const std::uint32_t key = link.key;
  if (by_key_.size() <= key) by_key_.resize(key + 1 + key / 2, 0);
  std::uint32_t& slot = by_key_[key];
  // Links come in the walk's order: the first of a key names its target,
  // as in the link list. A missing target's text is a path and an external
  // link's has a scheme, so no key is both; were one both, its links would
  // only name their target more than once.
  if (slot == 0 || (slot & kExternalKey) != kind_bit) {
    targets.push_back(link.link);
    slot = static_cast<std::uint32_t>(targets.size()) | kind_bit;
  }
  // A link's href is most often its own text (perhaps less the page's
  // folder): then the link stands for it.
  links.push_back(
      {link.page, link.line, HrefOf(link), (slot & ~kExternalKey) - 1, seq_++});
}

bool CheckReport::Ignores(std::string_view path, bool backslashed) {
  if (!ignored_) return false;
  if (!backslashed) return ignored_(path);
  SitePath::SlashedInto(path, scratch_);
  return ignored_(scratch_);
}

void CheckReport::LinkMet(const MetLink& met) {
  MetLink link = met;
  if (link.page == kRedirectRulesPage) {
    // The site's redirect file stands beside its pages.
    if (rules_page_ == kNoPage) {
      rules_page_ = static_cast<std::uint32_t>(pages_.size());
      pages_.push_back(page_paths_.StoreString("_redirects"));
    }
    link.page = rules_page_;
  }
  const bool resource = link.source == ReferenceSource::kResource;
  switch (link.kind) {
    case TargetKind::kMissing:
      if (link.redirected) {
        // Not broken: a redirect rule leads it on.
        if (link.fragment_missing && !Ignores(link.named_page, false)) {
          fragment_links_.push_back({link.page, link.line, KeepHref(link.href),
                                     named_pages_.Intern(link.named_page),
                                     seq_++});
        }
        return;
      }
      if (Ignores(names_.links.Text(link.link), true)) return;
      if (resource) {
        resource_links_.push_back(
            {link.page, link.line, HrefOf(link),
             static_cast<std::uint32_t>(link.attribute) << kResourceShift |
                 link.link,
             seq_++});
        return;
      }
      Add(missing_, missing_links_, 0, link);
      return;
    case TargetKind::kExternal:
      // Only anchors' external links are listed and counted.
      if (link.source == ReferenceSource::kAnchor) {
        Add(external_, external_links_, kExternalKey, link);
      }
      return;
    case TargetKind::kPage:
    case TargetKind::kFile:
      if (link.case_mismatch) {
        mismatches_.push_back(
            {link.page, link.line, KeepHref(link.href), link.file_id, seq_++});
      }
      if (link.fragment_missing && !Ignores(link.named_page, false)) {
        fragment_links_.push_back({link.page, link.line, KeepHref(link.href),
                                   named_pages_.Intern(link.named_page),
                                   seq_++});
      }
      return;
    case TargetKind::kSelf:
      return;
  }
}

std::string_view CheckReport::Fragment(const Link& link,
                                       std::string& scratch) const {
  return FragmentOf(Href(link, scratch));
}

std::string_view CheckReport::MissingTargetText(std::uint32_t link,
                                                std::string& scratch) const {
  // A missing target is a path of the site: "/" separators, like pages.
  SitePath::SlashedInto(names_.links.Text(link), scratch);
  return scratch;
}

std::string_view CheckReport::Href(const Link& link,
                                   std::string& scratch) const {
  if ((link.href & kCrawlLinkHref) != 0) {
    return names_.links.Text(link.href & ~kCrawlLinkHref);
  }
  if ((link.href & kFolderTextHref) != 0) {
    // The link's text less the folders of the page's path it starts in.
    const std::string_view page = Page(link.page);
    const std::uint32_t climb = (link.href >> kClimbShift) & kClimbMask;
    scratch.clear();
    for (std::uint32_t i = 0; i < climb; ++i) scratch += "../";
    AppendFolderText(
        names_.links.Text(link.href & kFolderTextLinkMask),
        static_cast<std::size_t>(std::count(page.begin(), page.end(), '/')),
        climb, scratch);
    return scratch;
  }
  return hrefs_[link.href].view();
}

std::uint32_t CheckReport::HrefOf(const MetLink& link) {
  if (link.href_is_text) return kCrawlLinkHref | link.link;
  if (link.href_is_folder_text && link.link <= kFolderTextLinkMask &&
      link.folder_text_climb <= kClimbMask) {
    return kFolderTextHref |
           static_cast<std::uint32_t>(link.folder_text_climb) << kClimbShift |
           link.link;
  }
  return KeepHref(link.href);
}

void CheckReport::Order(std::vector<std::uint32_t>* targets,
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
    for (std::uint32_t at = 0; at < from.size(); ++at)
      (*by_place)[from[at]] = at;
  }
  Gather(links, from);
  std::vector<std::uint32_t>().swap(from);
  std::vector<std::uint32_t> ordered(targets->size());
  for (std::size_t t = 0; t < targets->size(); ++t)
    ordered[rank[t]] = (*targets)[t];
  for (Link& link : links) link.target = rank[link.target];
  *targets = std::move(ordered);
}

void CheckReport::Finish(
    const std::vector<StoredString>& page_files,
    const std::function<bool(std::string_view)>& excluded,
    const std::function<bool(std::string_view)>& redirects) {
  std::vector<std::uint32_t> by_bytes(pages_.size());
  std::iota(by_bytes.begin(), by_bytes.end(), 0u);
  std::sort(by_bytes.begin(), by_bytes.end(),
            [this](std::uint32_t a, std::uint32_t b) {
              const std::string_view x = Page(a);
              const std::string_view y = Page(b);
              return x < y || (x == y && a < b);
            });

  // A file is named when the crawl entered it, or when a link found it
  // otherwise: the crawl keeps those files.
  const auto entered = [&](std::string_view file) {
    const auto at =
        std::lower_bound(by_bytes.begin(), by_bytes.end(), file,
                         [this](std::uint32_t page, std::string_view f) {
                           return Page(page) < f;
                         });
    return at != by_bytes.end() && Page(*at) == file;
  };
  orphans_.clear();
  for (const StoredString& stored : page_files) {
    const std::string_view file = stored.view();
    if (entered(file) || names_.files.Find(file) >= 0) continue;
    if (excluded && excluded(file)) continue;
    if (redirects && redirects(file)) continue;
    orphans_.emplace_back(file);
  }
  std::sort(orphans_.begin(), orphans_.end());
  page_rank_.assign(pages_.size(), 0);
  for (std::uint32_t r = 0; r < by_bytes.size(); ++r)
    page_rank_[by_bytes[r]] = r;

  Order(&missing_, missing_links_, &broken_by_place_);
  Order(&external_, external_links_, nullptr);
  Order(nullptr, mismatches_, nullptr);
  Order(nullptr, fragment_links_, nullptr);
  Order(nullptr, resource_links_, nullptr);
  std::vector<std::uint32_t>().swap(by_key_);

  counts_ = Counts();
  counts_.broken_links = missing_links_.size();
  counts_.missing_targets = missing_.size();
  std::vector<bool> holds_broken(pages_.size(), false);
  for (const Link& link : missing_links_) {
    if (link.page == rules_page_) continue;  // the redirect file is no page
    if (!holds_broken[link.page]) {
      holds_broken[link.page] = true;
      ++counts_.pages_with_broken_links;
    }
  }
  counts_.broken_fragments = fragment_links_.size();
  counts_.broken_resources = resource_links_.size();
  counts_.case_mismatches = mismatches_.size();
  counts_.orphan_pages = orphans_.size();
  counts_.external_links = external_.size();
}

std::string CheckReport::CheckText(const Format& format) const {
  // A large site's lines run to tens of megabytes: they are measured first
  // and made in one piece.
  CheckTextSize size;
  WriteCheckText(size, format);
  std::string out;
  out.reserve(size.size);
  WriteCheckText(out, format);
  return out;
}

namespace {

// Appends `text` as a GitHub workflow command's message (or with
// `property`, a property's value) escapes it: "%" and every control byte
// as "%" and two hex digits, and in a property also ":" and ",".
template <typename Out>
void AppendForGitHub(Out& out, std::string_view text, bool property) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c != 127 && c != '%' &&
        !(property && (c == ':' || c == ','))) {
      continue;
    }
    out += text.substr(plain, i - plain);
    const char escaped[3] = {'%', kHex[c >> 4], kHex[c & 15]};
    out += std::string_view(escaped, 3);
    plain = i + 1;
  }
  out += text.substr(plain);
}

}  // namespace

template <typename Out>
void CheckReport::WriteCheckText(Out& out, const Format& format) const {
  const auto number = [](std::uint64_t n) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, static_cast<std::size_t>(end - digits));
  };
  // A line's file: the page, or for GitHub, the page joined to the site
  // folder as given.
  const auto file = [&](std::string_view page) {
    if (!format.github) {
      AppendOnOneLine(out, page);
      return;
    }
    std::string joined = format.site_dir;
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') {
      joined += '/';
    }
    joined.append(page);
    AppendForGitHub(out, joined, true);
  };
  // One line: "PAGE:LINE: TITLE: MESSAGE", or its workflow command.
  const auto line = [&](std::string_view command, const Link& link,
                        std::string_view title, std::string_view message,
                        std::string_view names = {}) {
    if (format.github) {
      out += "::";
      out += command;
      out += " file=";
      file(Page(link.page));
      out += ",line=";
      out += number(link.line);
      out += ",title=";
      out += title;
      out += "::";
      AppendForGitHub(out, message, false);
      if (!names.empty()) {
        out += " names ";
        AppendForGitHub(out, names, false);
      }
    } else {
      file(Page(link.page));
      out += ':';
      out += number(link.line);
      out += ": ";
      out += title;
      out += ": ";
      AppendOnOneLine(out, message);
      if (!names.empty()) {
        out += " names ";
        AppendOnOneLine(out, names);
      }
    }
    out += '\n';
  };
  // The broken links, fragments and resources in one group, by place: the
  // three lists, each by place already, merged.
  const auto before = [this](const Link& a, const Link& b) {
    const std::uint32_t ra = page_rank_[a.page], rb = page_rank_[b.page];
    if (ra != rb) return ra < rb;
    if (a.line != b.line) return a.line < b.line;
    return a.seq < b.seq;
  };
  std::size_t l = 0, f = 0, r = 0;
  std::string scratch;
  for (;;) {
    const Link* link = l < broken_by_place_.size()
                           ? &missing_links_[broken_by_place_[l]]
                           : nullptr;
    const Link* fragment =
        f < fragment_links_.size() ? &fragment_links_[f] : nullptr;
    const Link* resource =
        r < resource_links_.size() ? &resource_links_[r] : nullptr;
    if (link != nullptr && (fragment == nullptr || before(*link, *fragment)) &&
        (resource == nullptr || before(*link, *resource))) {
      line("error", *link, "broken link", Href(*link, scratch));
      ++l;
    } else if (fragment != nullptr &&
               (resource == nullptr || before(*fragment, *resource))) {
      line("error", *fragment, "broken fragment", Href(*fragment, scratch));
      ++f;
    } else if (resource != nullptr) {
      line("error", *resource, "broken resource", Href(*resource, scratch));
      ++r;
    } else {
      break;
    }
  }
  for (const Link& link : mismatches_) {
    line("warning", link, "letter case differs", Href(link, scratch),
         MismatchFile(link));
  }
  for (const std::string& orphan : orphans_) {
    if (format.github) {
      out += "::notice file=";
      file(orphan);
      out += "::orphan page (no link reaches it)\n";
    } else {
      AppendOnOneLine(out, orphan);
      out += ": orphan page (no link reaches it)\n";
    }
  }
  const Counts& c = counts_;
  out += number(c.broken_links) + " broken links to " +
         number(c.missing_targets) + " missing targets on " +
         number(c.pages_with_broken_links) + " pages; " +
         number(c.broken_fragments) + " broken fragments; " +
         number(c.broken_resources) + " broken resources; " +
         number(c.case_mismatches) + " letter-case mismatches; " +
         number(c.orphan_pages) + " orphan pages; " + number(c.external_links) +
         " external links not checked\n";
}

}  // namespace quillon
