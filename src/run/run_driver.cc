#include "run/run_driver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "crawl/event_relay.h"
#include "crawl/list_recorder.h"
#include "crawl/page_loader.h"
#include "crawl/page_reader.h"
#include "crawl/page_scanner.h"
#include "platform/output_writer.h"
#include "platform/site_folder.h"
#include "platform/site_tree.h"
#include "platform/threads.h"
#include "run/canonical_check.h"
#include "run/check_report.h"
#include "run/config.h"
#include "run/json_report.h"
#include "run/page_records.h"
#include "run/page_selection.h"
#include "run/redirects_file.h"
#include "run/run_plan.h"
#include "text/byte_string.h"
#include "text/failure.h"
#include "text/site_path.h"

namespace quillon {
namespace {

// One entry of the link report (an OutputText or a string), kept to one
// line: a name or a link that holds a line break must not add a line to
// the report, or forge one.
template <typename Report>
void AppendReportLine(Report& report, std::string_view entry) {
  const auto append = [&report](std::string_view text) {
    if constexpr (std::is_same_v<Report, std::string>) {
      report += text;
    } else {
      report.Append(text);
    }
  };
  if (HasLineBreak(entry)) {
    append(EscapeLineBreaks(entry));
  } else {
    append(entry);
  }
  append("\r\n");
}

// The base address and change frequency: Quillon.ini's, a guess from where
// the program lives when there is none, and --base-url over either. The
// warnings are kept for the caller to give once the run goes on.
SiteSettings ReadSettings(SiteFolder& site, const RunOptions& options) {
  SiteSettings settings;
  if (site.FileExists("Quillon.ini")) {
    settings = ParseConfiguration(ReadPageText(site, "Quillon.ini"),
                                  options.base_url.has_value());
  } else if (!options.base_url) {
    settings.base_address = DefaultBaseAddress(options.executable_path);
    settings.warnings.insert(settings.warnings.begin(),
                             GuessedBaseAddressWarning(settings.base_address));
  }
  if (options.base_url) {
    settings.base_address = NormaliseBaseAddress(*options.base_url);
  }
  return settings;
}

// The start page; nullopt when the site has none.
std::optional<std::string> FindStartPage(SiteFolder& site) {
  for (const char* name : {"index.htm", "index.html", "index.php"}) {
    if (site.FileExists(name)) return name;
  }
  return std::nullopt;
}

// What the crawl made: its names, the page and link lists, the pages'
// records and, when a report asks, the located links and the site's page
// files. The lists cannot be moved, so it is held on the heap.
struct Crawl {
  explicit Crawl(const Collation& collation)
      : page_list(collation), link_list(collation), records(page_list) {}

  CrawlNames names;
  // The pages found, in the order found, the start page first.
  StringList page_list;
  // The links recorded, sorted: external links and missing targets.
  StringList link_list;
  PageRecords records;
  std::unique_ptr<CheckReport> located;
  // The targets whose broken links the located report leaves out.
  ExcludeList ignores;
  // The page files of the site, for the orphan pages.
  SiteFileList page_files;
  // Says that the pages' canonical links give the site another address;
  // empty when they do not.
  std::string canonical_warning;
};

// The rules of the site's redirect file; none when it has none. Throws
// Failure kInOutError when it cannot be read.
std::vector<RedirectRule> ReadRedirectRules(SiteFolder& site) {
  const std::optional<std::string> file = site.RealFilePath(kRedirectsFileName);
  if (!file) return {};
  ReadBuffer buffer;
  site.fs().ReadFile(*file, buffer);
  return ParseRedirectRules(buffer.view());
}

// Crawls the site from `start_page`, with `base_address` as the site's own
// address: the lists, the records and the located report are consumers of
// its walk.
std::unique_ptr<Crawl> CrawlSite(SiteFolder& site, const Collation& collation,
                                 const std::string& start_page,
                                 const std::string& base_address,
                                 const RunPlan& plan,
                                 const RunOptions& options) {
  auto crawl = std::make_unique<Crawl>(collation);
  crawl->link_list.SetSorted(true);
  ListRecorder lists(crawl->names, crawl->page_list, crawl->link_list);
  CanonicalAddressCheck canonical_check(site, base_address);
  std::vector<CrawlConsumer*> consumers = {&lists, &crawl->records,
                                           &canonical_check};
  const bool locate =
      options.check || options.report != RunOptions::Report::kNone;
  // The located report is made beside the walk, on a second thread, which
  // then lists the site's page files for it.
  const bool beside = locate && plan.LocatedReportBesideWalk();
  std::optional<EventRelay> relay;
  if (locate) {
    crawl->ignores = ExcludeList(options.ignores);
    CheckReport::Ignored ignored;
    if (!crawl->ignores.empty()) {
      ignored = [&ignores = crawl->ignores](std::string_view path) {
        return ignores.Excludes(path);
      };
    }
    crawl->located =
        std::make_unique<CheckReport>(crawl->names, std::move(ignored));
    consumers.push_back(
        beside ? &relay.emplace(*crawl->located, &CheckReport::Keeps)
               : static_cast<CrawlConsumer*>(crawl->located.get()));
  }
  CrawlOptions crawl_options;
  crawl_options.base_address = base_address;
  if (locate) crawl_options.redirect_rules = ReadRedirectRules(site);
  crawl_options.locate = locate;
  crawl_options.fragments = options.fragments;
  crawl_options.threads = plan.crawl_threads();
  crawl_options.pages_before_second_thread = RunPlan::kPagesBeforeReadAhead;
  crawl_options.after_reading = [&plan, &site] { plan.AfterReading(site); };
  FileSystem& fs = site.fs();
  RunTasks(
      beside,
      [&] {
        try {
          ScanPage(site, start_page, crawl_options, crawl->names, consumers);
        } catch (...) {
          if (relay) relay->Close();
          throw;
        }
      },
      [&] {
        if (!locate) return;
        if (relay) relay->Relay();
        // Listed once the walk is over, when the crawl's tables are gone:
        // a million page files are a twentieth of the heavy chain's peak.
        crawl->page_files = ListSiteFiles(
            fs, [](std::string_view name) { return HasPageExtension(name); });
      });
  crawl->canonical_warning = canonical_check.warning();
  return crawl;
}

// Decides which pages found get a url entry.
ExcludeList SelectSitemapPages(SiteFolder& site, Crawl& crawl,
                               const RunOptions& options) {
  SelectionRules rules;
  rules.all_pages = options.all_pages;
  rules.excludes = ExcludeList(options.excludes);
  SelectPages(site, crawl.records, rules);
  // The output needs the listings only for a page without a time stamp,
  // which is rare: they are freed for the output.
  site.ForgetListings();
  return std::move(rules.excludes);
}

// Commit dates, read once for the whole site with --lastmod git; nullopt
// otherwise, and when git cannot give them (a warning says why).
std::optional<GitDates> ReadCommitDates(const RunOptions& options) {
  if (options.lastmod != LastModSource::kGit) return std::nullopt;
  std::optional<GitDates> git_dates =
      options.git ? ReadGitDates(options.git) : GitDates();
  if (options.git == nullptr) git_dates->problem = "git cannot be run";
  if (!git_dates->problem.empty()) {
    if (options.warn) {
      options.warn("--lastmod git: " + git_dates->problem +
                   "; every lastmod is the file's time instead");
    }
    git_dates.reset();
  }
  return git_dates;
}

// The link report made as it is written, a piece at a time: the links of
// the sorted link list, the two empty lines, then the pages' lines. A site
// with millions of links would otherwise hold their lines, a sixth of the
// heavy chain's peak with --check, beside the located report.
class SitemapTextPieces final {
 public:
  SitemapTextPieces(StringList& link_list, OutputText pages)
      : link_list_(link_list),
        links_(link_list.Count()),
        pages_(std::move(pages)) {}

  // How many links the list holds.
  std::int64_t links() const { return links_; }

  // The next piece into `piece`; false when there is none.
  bool Next(std::string& piece) {
    piece.clear();
    constexpr std::size_t kPiece = 1 << 16;
    while (next_link_ < links_ && piece.size() < kPiece) {
      piece += "404 > ";
      AppendReportLine(piece, link_list_.Get(next_link_++));
    }
    if (next_link_ < links_) return true;
    if (!links_done_) {
      links_done_ = true;
      link_list_.Clear();
      piece += "\r\n\r\n";
      return true;
    }
    if (next_page_piece_ == pages_.pieces().size()) return false;
    piece = pages_.pieces()[next_page_piece_++];
    return true;
  }

 private:
  StringList& link_list_;
  const std::int64_t links_;
  std::int64_t next_link_ = 0;
  bool links_done_ = false;
  OutputText pages_;
  std::size_t next_page_piece_ = 0;
};

// The links' part of the link report: every recorded link marked, then two
// empty lines. `link_list` is emptied once written. Returns how many links
// it wrote.
std::int64_t ReportLinks(StringList& link_list, OutputText& report) {
  SitemapTextPieces lines(link_list, OutputText());
  std::string piece;
  while (lines.Next(piece)) report.Append(OutputText(std::move(piece)));
  return lines.links();
}

// The lastmod of each page: its commit date with --lastmod git, else its
// file's time; none with --lastmod none. Pages written together share their
// time stamp, which is made once for them.
class PageStamps {
 public:
  PageStamps(SiteFolder& site, const std::optional<GitDates>& git_dates,
             LastModSource lastmod)
      : site_(site), git_dates_(git_dates), lastmod_(lastmod) {}

  // The lastmod of page `i`, or empty for none; valid until the next call.
  std::string_view Of(const PageRecords& records, std::size_t i,
                      std::string_view file) {
    if (lastmod_ == LastModSource::kNone) return {};
    if (git_dates_) {
      const std::optional<std::int64_t> committed =
          git_dates_->DateOf(std::string(file));
      const std::optional<LocalTime> local =
          committed ? ToLocalTime(*committed) : std::nullopt;
      if (local) {
        stamp_ = FormatTimeStamp(*local);
        stamped_ = false;
        return stamp_;
      }
      ++uncommitted_;
    }
    const std::int64_t time = records.Time(i);
    if (!stamped_ || time != stamped_time_) {
      stamp_ = TimeStamp(site_, records.Entry(i), time);
      stamped_ = true;
      stamped_time_ = time;
    }
    return stamp_;
  }
  // Pages that keep their file time for want of a commit date.
  std::int64_t uncommitted() const { return uncommitted_; }

 private:
  SiteFolder& site_;
  const std::optional<GitDates>& git_dates_;
  LastModSource lastmod_;
  std::string stamp_;
  bool stamped_ = false;
  std::int64_t stamped_time_ = 0;
  std::int64_t uncommitted_ = 0;
};

// Lists every page found in the link report, in the order found, and adds
// the url entry of each selected page to `sitemap` and to `json_report`.
// Returns how many pages keep their file time for want of a commit date.
std::int64_t ReportPagesAndSitemap(
    SiteFolder& site, const SiteSettings& settings, const PageRecords& records,
    const std::optional<GitDates>& git_dates, LastModSource lastmod,
    JsonReport* json_report, SitemapBuilder& sitemap, OutputText& pages) {
  SitemapEntryMaker entries(settings.base_address, settings.change_frequency);
  PageStamps stamps(site, git_dates, lastmod);
  std::string scratch;
  std::string location_scratch;
  std::string alternates;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string_view entry = records.Entry(i);
    AppendReportLine(pages, entry);
    // A page left out of the sitemap stays in the link report: it was
    // found.
    const Omission omission = records.GetOmission(i);
    if (omission != Omission::kNone) {
      if (json_report) {
        json_report->AddPage(std::nullopt, std::nullopt,
                             OmissionName(omission));
      }
      continue;
    }
    // Locations spell each page as its file is named on disk, by its
    // folder's URL where the site names it so.
    const std::string_view file = records.File(i, scratch);
    const std::string_view stamp = stamps.Of(records, i, file);
    const std::string_view location_path =
        records.LocationPath(i, location_scratch);
    alternates.clear();
    if (const auto* pages = records.AlternatePages(i)) {
      std::string alternate_scratch;
      for (const PageRecords::AlternatePage& page : *pages) {
        AppendAlternateLink(
            alternates, page.language,
            PageLocation(settings.base_address, records.Entry(page.page),
                         records.LocationPath(page.page, alternate_scratch)));
      }
    }
    sitemap.AddEntry(entries.Entry(entry, location_path, stamp, alternates));
    if (json_report) {
      json_report->AddPage(
          PageLocation(settings.base_address, entry, location_path),
          stamp.empty() ? std::nullopt : std::optional<std::string_view>(stamp),
          {});
    }
  }
  return stamps.uncommitted();
}

void WarnOfUncommittedPages(std::int64_t uncommitted,
                            const RunOptions& options) {
  if (uncommitted == 0 || !options.warn) return;
  options.warn(
      "--lastmod git: " + DecimalText(uncommitted) +
      (uncommitted == 1
           ? " page is not committed or has changes not committed; its "
             "lastmod is the file's time"
           : " pages are not committed or have changes not committed; "
             "their lastmod is the file's time"));
}

// The outputs, made and ready to be put in place.
struct BuiltOutputs {
  // The sitemap's files, sitemap.txt, then the JSON report when it is
  // written with them.
  std::vector<OutputFile> files;
  // How many of the sitemap's files are numbered ones.
  std::size_t numbered = 0;
  std::int64_t sitemap_entries = 0;
  // Entries of the link report: links recorded and pages found.
  std::int64_t report_entries = 0;
};

// Makes the link report (sitemap.txt: every recorded link marked, two empty
// lines, then the pages in the order found) and the sitemap, and finishes
// the located report. Empties the crawl's lists as they are written.
BuiltOutputs BuildOutputs(SiteFolder& site, const SiteSettings& settings,
                          Crawl& crawl, const ExcludeList& excludes,
                          const std::optional<GitDates>& git_dates,
                          JsonReport* json_report, const RunPlan& plan,
                          const RunOptions& options,
                          const SitemapBuilder::HandOff& hand_off) {
  BuiltOutputs built;
  built.report_entries = crawl.page_list.Count();
  OutputText report;
  OutputText pages;
  std::int64_t uncommitted = 0;
  SitemapBuilder sitemap(settings.base_address, options.limits, hand_off,
                         crawl.records.HasAlternatePages());
  const auto report_links = [&] {
    if (crawl.located) {
      // The located report keeps the links' texts anyway: their lines are
      // made as sitemap.txt is written. Reading the list's count sorts it.
      built.report_entries += crawl.link_list.Count();
      return;
    }
    built.report_entries += ReportLinks(crawl.link_list, report);
    // The list held the links' texts where the crawl keeps them; nothing
    // names them any more.
    crawl.names.links.Clear();
  };
  // The sitemap is built on this thread while the link list is put in
  // order on the second, and its part of sitemap.txt made there; with a
  // located report, that report is put in order there first.
  RunTasks(
      plan.LinksBesideSitemap(
          static_cast<std::size_t>(crawl.page_list.Count())),
      [&] {
        uncommitted =
            ReportPagesAndSitemap(site, settings, crawl.records, git_dates,
                                  options.lastmod, json_report, sitemap, pages);
      },
      [&] {
        if (crawl.located) {
          FileSystem& fs = site.fs();
          crawl.located->Finish(
              crawl.page_files.paths,
              [&excludes](std::string_view path) {
                return excludes.Excludes(path);
              },
              // Only the pages no link found are read again for this.
              [&fs](std::string_view path) {
                return PageRedirects(fs, std::string(path));
              });
          crawl.page_files = SiteFileList();
        }
        report_links();
      });
  WarnOfUncommittedPages(uncommitted, options);
  crawl.page_list.Clear();

  built.files = sitemap.Finish();
  built.numbered = built.files.size() - 1;
  if (crawl.located) {
    built.files.emplace_back("sitemap.txt", OutputText());
    built.files.back().produce =
        [pieces = std::make_shared<SitemapTextPieces>(
             crawl.link_list, std::move(pages))](std::string& piece) {
          return pieces->Next(piece);
        };
  } else {
    report.Append(std::move(pages));
    built.files.emplace_back("sitemap.txt", std::move(report));
  }
  if (options.report == RunOptions::Report::kStaged) {
    built.files.emplace_back(options.report_name, OutputText());
    built.files.back().fs = options.report_fs;
    built.files.back().produce = [json_report](std::string& piece) {
      return json_report->Next(piece);
    };
  }
  built.sitemap_entries = sitemap.entry_count();
  return built;
}

// The output folder's outputs while this run makes them and puts them in
// place. That happens under the folder's lock, so that two runs on one
// folder never mix their files, nor take each other's temporary files for
// leftovers of a run that was killed; a second run waits. A large sitemap's
// numbered files are written ahead, as each is complete, rather than held
// until the end: those not put in place are removed when this ends.
class FolderOutputs {
 public:
  FolderOutputs(FileSystem& fs, const RunOptions& options,
                const std::string& folder_name)
      : fs_(fs), options_(options) {
    const std::string seconds = DecimalText(options.wait.count());
    FileSystem::LockResult locked = fs.LockFolder(options.wait, [&] {
      if (options.warn) {
        options.warn("another process holds the lock of the folder " +
                     folder_name + "; waiting up to " + seconds +
                     " seconds for it to let go");
      }
    });
    if (locked.held_elsewhere) {
      // Nothing is replaced: the holder may be writing these very files.
      throw Failure(FailureKind::kFileCreateError,
                    "Cannot create file sitemap.xml", "sitemap.xml",
                    "another process holds the lock of the folder " +
                        folder_name +
                        (options.wait.count() > 0
                             ? " and kept it for " + seconds + " seconds"
                             : "") +
                        " (--wait SECONDS sets how long to wait for it)");
    }
    lock_ = std::move(locked.lock);
    // One listing of the folder, a large one on some sites, finds both what
    // a killed run left and the numbered sitemap files of an earlier run:
    // under the lock no other run adds to them meanwhile.
    leftovers_ = fs.ListFolderMatching("", [](std::string_view name) {
      return IsTemporaryFileName(name) || name.starts_with("sitemap-");
    });
    if (lock_ && leftovers_) RemoveTemporaryLeftovers(fs, *leftovers_);
  }
  FolderOutputs(const FolderOutputs&) = delete;
  FolderOutputs& operator=(const FolderOutputs&) = delete;
  ~FolderOutputs() {
    for (const std::string& temp : ahead_) fs_.Remove(temp);
  }

  // Writes `file` to a temporary file now; what is left of it to be put in
  // place later.
  OutputFile WriteAhead(OutputFile file) {
    file.written = fs_.WriteTemporary(file.name, file.bytes.pieces());
    ahead_.push_back(file.written);
    file.bytes = OutputText();
    if (options_.after_write_step) options_.after_write_step();
    return file;
  }

  // Writes `files` and puts them in place, then removes the numbered
  // sitemap files that an earlier, larger run left and this one did not
  // write.
  void PutInPlace(std::vector<OutputFile> files, std::size_t numbered) {
    // From here the files written ahead are put in place or removed with
    // the others.
    ahead_.clear();
    WriteOutputFiles(fs_, std::move(files), options_.before_rename,
                     options_.after_write_step);
    if (leftovers_) {
      for (const std::string& name : StaleSitemapNames(*leftovers_, numbered)) {
        fs_.Remove(name);
        if (options_.after_write_step) options_.after_write_step();
      }
    }
    lock_.reset();  // another run may go on
  }

 private:
  FileSystem& fs_;
  const RunOptions& options_;
  std::unique_ptr<FolderLock> lock_;
  std::optional<std::vector<DirEntry>> leftovers_;
  std::vector<std::string> ahead_;  // temporary files written ahead
};

// The JSON report returned to the caller, with the crawl it is made
// from.
class JsonPieces final : public ReportPieces {
 public:
  JsonPieces(std::unique_ptr<Crawl> crawl, std::unique_ptr<JsonReport> json)
      : crawl_(std::move(crawl)), json_(std::move(json)) {}
  bool Next(std::string& piece) override { return json_->Next(piece); }

 private:
  std::unique_ptr<Crawl> crawl_;
  std::unique_ptr<JsonReport> json_;
};

}  // namespace

RunOutcome RunSite(FileSystem& fs, const Collation& collation,
                   const RunOptions& options) {
  const RunPlan plan(options.threads);
  // A folder that cannot be read would look like one without a start page,
  // and the run would end as if all were well.
  fs.CheckListable("", options.site_name);
  SiteFolder site(fs);
  const SiteSettings settings = ReadSettings(site, options);
  RunOutcome outcome;
  outcome.base_address = settings.base_address;
  const std::optional<std::string> start_page = FindStartPage(site);
  // Without a start page the run ends quietly: no warning either.
  if (!start_page) return outcome;
  if (options.warn) {
    for (const std::string& warning : settings.warnings) options.warn(warning);
  }

  std::unique_ptr<Crawl> crawl = CrawlSite(
      site, collation, *start_page, settings.base_address, plan, options);
  if (options.warn && !crawl->canonical_warning.empty()) {
    options.warn(crawl->canonical_warning);
  }
  std::unique_ptr<JsonReport> json_report;
  if (options.report != RunOptions::Report::kNone) {
    json_report =
        std::make_unique<JsonReport>(settings.base_address, *crawl->located);
  }
  const ExcludeList excludes = SelectSitemapPages(site, *crawl, options);
  const std::optional<GitDates> git_dates = ReadCommitDates(options);
  plan.AfterCrawl();
  FolderOutputs outputs(
      options.output_fs ? *options.output_fs : fs, options,
      options.output_fs ? options.output_name : options.site_name);
  BuiltOutputs built = BuildOutputs(
      site, settings, *crawl, excludes, git_dates, json_report.get(), plan,
      options, [&outputs](OutputFile file) {
        return outputs.WriteAhead(std::move(file));
      });
  // Writing the outputs mostly waits on the disk: the --check lines are
  // made meanwhile. They are shown only once the outputs are in place.
  std::size_t check_lines = 0;
  if (options.check) {
    const CheckReport::Counts counts = crawl->located->counts();
    outcome.broken =
        counts.broken_links + counts.broken_fragments + counts.broken_resources;
    check_lines = outcome.broken + counts.case_mismatches + counts.orphan_pages;
  }
  RunTasks(
      options.check && plan.CheckLinesBesideWriting(check_lines),
      [&] { outputs.PutInPlace(std::move(built.files), built.numbered); },
      [&] {
        if (options.check) {
          outcome.check_text = crawl->located->CheckText(options.check_format);
        }
      });
  outcome.wrote = true;
  outcome.pages = built.sitemap_entries;
  outcome.report_entries = built.report_entries;
  if (options.report == RunOptions::Report::kReturned) {
    outcome.report =
        std::make_unique<JsonPieces>(std::move(crawl), std::move(json_report));
  }
  return outcome;
}

std::string CompletionText(const RunOutcome& outcome) {
  return outcome.base_address + "\rPages: " + DecimalText(outcome.pages);
}

}  // namespace quillon
