#include "crawl/page_scanner.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "crawl/href_reader.h"
#include "crawl/page_store.h"
#include "crawl/target_classifier.h"
#include "text/case_table.h"
#include "text/site_path.h"
#include "text/string_table.h"

namespace quillon {
namespace {

// The rules of the site's redirect file, read as links from the site root.
class RedirectRules {
 public:
  RedirectRules(const std::vector<RedirectRule>& rules,
                TargetClassifier& classifier, const SiteAddress& address) {
    HrefReader reader(&address);
    reader.SetPage("");
    for (const RedirectRule& rule : rules) {
      Rule kept{rule.line, rule.to, {}, false};
      std::string_view text;
      // A rule with a wildcard or a placeholder is read, not matched.
      if (!HasPlaceholder(rule.to)) {
        const HrefKind kind = reader.Read(rule.to, &text);
        kept.checked = kind == HrefKind::kLocal;
        if (kept.checked) kept.to = classifier.Classify(kind, text);
      }
      const std::size_t index = rules_.size();
      rules_.push_back(std::move(kept));
      if (HasPlaceholder(rule.from) ||
          reader.Read(rule.from, &text) != HrefKind::kLocal) {
        continue;
      }
      bool added = false;
      from_.Intern(Key(text), &added);
      if (added) from_rule_.push_back(index);
    }
  }

  // The rule that leads a missing target elsewhere, by the target's link
  // text (its resolved path, in lower case already); null when none does.
  // The walk asks for every missing target: nothing is allocated.
  const ClassifiedTarget* Match(std::string_view link_text) const {
    if (from_rule_.empty()) return nullptr;
    const std::int64_t from = from_.Find(WithoutFinalBackslash(link_text));
    return from < 0 ? nullptr : &rules_[from_rule_[from]].to;
  }

  // Passes each rule's target inside the site, as a link of the file.
  void ReportTargets(const CrawlNames& names,
                     const std::vector<CrawlConsumer*>& consumers) const {
    for (const Rule& rule : rules_) {
      if (!rule.checked) continue;
      MetLink link;
      link.page = kRedirectRulesPage;
      link.kind = rule.to.kind;
      link.source = ReferenceSource::kRedirect;
      link.line = rule.line;
      link.href = rule.written;
      if (link.kind == TargetKind::kMissing) {
        link.link = rule.to.id;
        link.key = names.links.Key(link.link);
      }
      link.case_mismatch = rule.to.case_mismatch;
      if (link.case_mismatch) {
        link.file_id = rule.to.file;
        link.file = names.files.Get(link.file_id);
      }
      for (CrawlConsumer* consumer : consumers) consumer->LinkMet(link);
    }
  }

 private:
  struct Rule {
    std::uint32_t line;
    std::string written;
    ClassifiedTarget to;
    bool checked;  // `to` lies inside the site and was classified
  };
  static bool HasPlaceholder(std::string_view path) {
    return path.find('*') != std::string_view::npos ||
           path.find("/:") != std::string_view::npos ||
           (!path.empty() && path.front() == ':');
  }
  // Paths are compared in lower case, a final backslash ignored.
  static std::string_view WithoutFinalBackslash(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return path;
  }
  static std::string Key(std::string_view path) {
    return LowerCaseText(WithoutFinalBackslash(path));
  }
  std::vector<Rule> rules_;
  StringTable from_;                    // each rule's FROM, as a key
  std::vector<std::size_t> from_rule_;  // by FROM: its first rule
};

// The depth-first walk over the pages read: each page's targets in order, a
// new page entered at once; every page entered and every link met goes to
// the consumers as it comes.
class Walk {
 public:
  Walk(PageStore& store, TargetClassifier& classifier, const CrawlNames& names,
       const std::vector<CrawlConsumer*>& consumers, const RedirectRules& rules)
      : store_(store),
        classifier_(classifier),
        names_(names),
        consumers_(consumers),
        rules_(rules) {}

  void From(std::uint32_t start) {
    visited_.Set(classifier_.PageKey(start));
    Enter(start);
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      const std::string_view targets = store_.Targets(frame.key);
      if (frame.at == targets.size()) {
        frames_.pop_back();
        continue;
      }
      const TargetRecord target = TargetRecord::At(targets.data() + frame.at);
      frame.at += TargetRecord::kBytes;
      MetLink link;
      link.page = frame.number;
      link.kind = target.kind();
      const std::uint32_t frame_key = frame.key;
      own_text_ = false;
      folder_text_ = false;
      if (target.located()) Locate(targets, frame, link);
      std::uint32_t enter = kNoPage;
      // Only anchors are followed and recorded in the lists.
      const bool anchor = link.source == ReferenceSource::kAnchor;
      bool enter_through_folder = false;
      switch (target.kind()) {
        case TargetKind::kExternal:
        case TargetKind::kMissing: {
          link.link = target.id();
          link.key = names_.links.Key(link.link);
          if (anchor) {
            link.first = !recorded_.Test(link.key);
            if (link.first) recorded_.Set(link.key);
          }
          // Most hrefs are their links' own texts, which the walk does not
          // read: reading each is a cache miss.
          link.href_is_text = own_text_;
          if (folder_text_) FolderText(frame_key, link);
          if (target.located() && target.kind() == TargetKind::kMissing) {
            FollowRule(link);
          }
          break;
        }
        case TargetKind::kPage: {
          const std::uint32_t key = classifier_.PageKey(target.id());
          if (anchor) {
            link.first = !visited_.Test(key);
            if (link.first) {
              visited_.Set(key);
              enter = target.id();
              enter_through_folder = target.folder();
            }
          }
          if (!link.fragment.empty()) CheckFragment(key, link);
          break;
        }
        default:
          break;
      }
      for (CrawlConsumer* consumer : consumers_) consumer->LinkMet(link);
      // The frame may move as the stack grows.
      if (enter != kNoPage) Enter(enter, enter_through_folder);
    }
  }

 private:
  static constexpr std::uint32_t kNoPage = ~std::uint32_t{0};

  // A page being walked, by its key, and how far its targets are taken.
  // The walk nests as deep as the links go: a chain of a million pages
  // has a million frames, so they are small.
  struct Frame {
    std::uint32_t key;
    std::uint32_t number;
    std::uint32_t at;
  };

  void Enter(std::uint32_t spelling, bool through_folder = false) {
    const PageStore::PageData data = store_.Enter(spelling);
    const std::uint32_t key = classifier_.PageKey(spelling);
    const PageStore::PageFacts facts = store_.Facts(key);
    EnteredPage page;
    page.number = entered_++;
    page.entry = classifier_.PageEntry(key);
    if (facts.file) {
      page.file = *facts.file;
    } else {
      SitePath::SlashedInto(page.entry, file_);
      page.file = file_;
    }
    page.mtime = data.mtime;
    page.noindex = facts.noindex;
    page.canonical = facts.canonical;
    page.canonical_href = facts.canonical_href;
    page.redirect = facts.redirect;
    page.through_folder = through_folder;
    page.alternates = facts.alternates;
    frames_.push_back({key, page.number, 0});
    for (CrawlConsumer* consumer : consumers_) consumer->PageEntered(page);
  }

  // Reads the LocationRecord that follows the target just taken.
  void Locate(std::string_view targets, Frame& frame, MetLink& link) {
    std::size_t size = 0;
    const LocationRecord location =
        LocationRecord::At(targets.data() + frame.at, &size);
    frame.at += size;
    link.source = location.source();
    link.attribute = location.attribute();
    link.line = location.line();
    link.case_mismatch = location.case_mismatch();
    if (link.case_mismatch) {
      link.file_id = location.file();
      link.file = names_.files.Get(link.file_id);
    }
    own_text_ = location.href() == LocationRecord::Href::kOwnText;
    folder_text_ = location.href() == LocationRecord::Href::kFolderText;
    folder_text_climb_ = folder_text_ ? location.href_size() : 0;
    if (location.href() == LocationRecord::Href::kFollows) {
      link.href = targets.substr(frame.at, location.href_size());
      frame.at += location.href_size();
      // A link to a page kept with its href names a fragment when it holds
      // one: such links are kept only when fragments are checked.
      if (link.kind == TargetKind::kPage &&
          link.source != ReferenceSource::kResource) {
        link.fragment = FragmentOf(link.href);
      }
    }
  }

  // The href of a link kept as its text less the folders of the page that
  // holds it (the page of `key`), after `folder_text_climb_` "../".
  void FolderText(std::uint32_t key, MetLink& link) {
    const std::string_view entry = classifier_.PageEntry(key);
    folder_text_href_.clear();
    for (std::uint32_t i = 0; i < folder_text_climb_; ++i) {
      folder_text_href_ += "../";
    }
    AppendFolderText(
        names_.links.Text(link.link),
        static_cast<std::size_t>(std::count(entry.begin(), entry.end(), '\\')),
        folder_text_climb_, folder_text_href_);
    link.href = folder_text_href_;
    link.href_is_folder_text = true;
    link.folder_text_climb = static_cast<std::uint8_t>(folder_text_climb_);
  }

  // A missing target that a rule of the redirect file leads elsewhere: no
  // broken link, its fragment judged where the rule leads.
  void FollowRule(MetLink& link) {
    const ClassifiedTarget* to = rules_.Match(names_.links.Text(link.link));
    if (to == nullptr) return;
    link.redirected = true;
    if (to->kind != TargetKind::kPage || !store_.locate()) return;
    link.fragment = FragmentOf(link.href);
    if (!link.fragment.empty()) {
      CheckFragment(classifier_.PageKey(to->id), link);
    }
  }

  // Judges whether the page of `key` has the element the link's fragment
  // names. A redirect page passes the fragment on to the page it leads to,
  // as browsers do, through at most kMaxRedirects redirects; the page where
  // that ends is the one judged.
  static constexpr int kMaxRedirects = 8;
  void CheckFragment(std::uint32_t key, MetLink& link) {
    for (int hops = 0; hops < kMaxRedirects; ++hops) {
      const std::uint32_t to = store_.RedirectTarget(key);
      if (to == PageStore::kNoRedirect) break;
      if (to == PageStore::kFragmentDropped) return;
      key = to;
    }
    if (store_.HasId(key, link.fragment)) return;
    link.fragment_missing = true;
    const PageStore::PageFacts facts = store_.Facts(key);
    if (facts.file) {
      link.named_page = *facts.file;
    } else {
      SitePath::SlashedInto(classifier_.PageEntry(key), named_page_);
      link.named_page = named_page_;
    }
  }

  PageStore& store_;
  TargetClassifier& classifier_;
  const CrawlNames& names_;
  const std::vector<CrawlConsumer*>& consumers_;
  const RedirectRules& rules_;
  std::vector<Frame> frames_;
  KeyFlags visited_;   // by page key
  KeyFlags recorded_;  // by link key
  std::uint32_t entered_ = 0;
  bool own_text_ = false;     // the link just located: its href is its text
  bool folder_text_ = false;  // ... or its text less the page's folder
  std::uint32_t folder_text_climb_ = 0;
  std::string folder_text_href_;
  std::string file_;        // scratch
  std::string named_page_;  // scratch
};

}  // namespace

void ScanPage(SiteFolder& site, std::string_view start_page,
              const CrawlOptions& options, CrawlNames& names,
              const std::vector<CrawlConsumer*>& consumers) {
  {
    TargetClassifier classifier(site, names);
    if (options.locate) classifier.KeepFoundFiles();
    const std::uint32_t start = classifier.PageSpelling(start_page);
    const SiteAddress address(options.base_address);
    PageStore store(site, classifier,
                    {options.locate, options.locate && options.fragments},
                    address);
    store.ReadAll(start, options.threads, options.pages_before_second_thread);
    if (options.after_reading) options.after_reading();
    for (CrawlConsumer* consumer : consumers) {
      consumer->WalkBegins(store.pages_read());
    }
    const RedirectRules rules(options.redirect_rules, classifier, address);
    // The walk reads the links' texts but seldom adds one (only when it
    // reads a page again under another spelling): the index for adding
    // them, a tenth of the heavy chain's peak, goes before it.
    names.links.StopAdding();
    Walk(store, classifier, names, consumers, rules).From(start);
    rules.ReportTargets(names, consumers);
  }
  // The crawl's tables are freed before the consumers finish what they make
  // of the walk, which then does not add to the crawl's peak of memory.
  names.links.StopAdding();
  for (CrawlConsumer* consumer : consumers) consumer->WalkOver();
}

}  // namespace quillon
