#include "run/run_driver.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crawl/page_loader.h"
#include "crawl/page_scanner.h"
#include "platform/output_writer.h"
#include "platform/process.h"
#include "platform/site_folder.h"
#include "platform/site_tree.h"
#include "platform/threads.h"
#include "run/config.h"
#include "run/json_report.h"
#include "run/link_report.h"
#include "run/page_selection.h"
#include "text/byte_string.h"
#include "text/failure.h"

namespace quillon {
namespace {

// One entry of the link report, kept to one line: a name or a link that
// holds a line break must not add a line to the report, or forge one.
void AppendReportLine(OutputText& report, std::string_view entry) {
  if (HasLineBreak(entry)) {
    report.Append(EscapeLineBreaks(entry));
  } else {
    report.Append(entry);
  }
  report.Append("\r\n");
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

// The start page, the first entry of the page list; nullopt when the site
// has none.
std::optional<std::string> FindStartPage(SiteFolder& site) {
  for (const char* name : {"index.htm", "index.html", "index.php"}) {
    if (site.FileExists(name)) return name;
  }
  return std::nullopt;
}

// What the crawl found.
struct CrawlResult {
  explicit CrawlResult(const Collation& collation)
      : page_list(collation), link_list(collation) {}

  // The pages found, in the order found, the start page first.
  StringList page_list;
  // The links recorded, sorted: external links and missing targets.
  StringList link_list;
  // The time stamps of the files the crawl read, one per page.
  std::vector<std::optional<std::int64_t>> page_times;
  PageFacts facts;
  // Where the links stand, when a report asks.
  std::unique_ptr<LinkReport> located;
};

// Crawls the site from `start_page`. The lists cannot be moved, so the
// result is held on the heap.
std::unique_ptr<CrawlResult> CrawlSite(SiteFolder& site,
                                       const Collation& collation,
                                       const std::string& start_page,
                                       const RunOptions& options) {
  auto crawl = std::make_unique<CrawlResult>(collation);
  crawl->link_list.SetSorted(true);
  crawl->page_list.Add(start_page);
  if (options.check || options.report != RunOptions::Report::kNone) {
    crawl->located = std::make_unique<LinkReport>();
    FileSystem& fs = site.fs();
    crawl->located->FindOrphansAmong(
        [&fs](const LinkReport::PageFileVisitor& visit) {
          ForEachSiteFile(
              fs, [](std::string_view name) { return HasPageExtension(name); },
              visit);
        });
  }
  ScanPage(site, start_page, crawl->page_list, crawl->link_list,
           &crawl->page_times, &crawl->facts, crawl->located.get(),
           options.threads);
  return crawl;
}

// Which pages found get a url entry.
struct PageSelection {
  SelectionRules rules;
  // One per page of the page list: why it has no url entry, or kNone.
  std::vector<Omission> omissions;
};

PageSelection SelectSitemapPages(SiteFolder& site, const CrawlResult& crawl,
                                 const std::string& base_address,
                                 const RunOptions& options) {
  PageSelection selection;
  selection.rules.base_address = base_address;
  selection.rules.all_pages = options.all_pages;
  selection.rules.excludes = ExcludeList(options.excludes);
  selection.omissions =
      SelectPages(site, crawl.page_list, crawl.facts, selection.rules);
  // The output needs the listings only for a page without a time stamp,
  // which is rare: they make room for the output.
  site.ForgetListings();
  return selection;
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

// The links' part of the link report: every recorded link marked, then two
// empty lines. `link_list` is emptied once written. Returns how many links
// it wrote.
std::int64_t ReportLinks(StringList& link_list, OutputText& report) {
  // The list is sorted when first read, here unless the crawl did it.
  const std::int64_t links = link_list.Count();
  for (std::int64_t i = 0; i < links; ++i) {
    report.Append("404 > ");
    AppendReportLine(report, link_list.Get(i));
  }
  link_list.Clear();
  report.Append("\r\n\r\n");
  return links;
}

// The pages' part of the link report.
struct PagesReport {
  OutputText text;
  // Pages that keep their file time for want of a commit date.
  std::int64_t uncommitted = 0;
};

// Lists every page found in the link report, in the order found, and adds
// the url entry of each selected page to `sitemap` and to `json_report`.
PagesReport ReportPagesAndSitemap(SiteFolder& site,
                                  const SiteSettings& settings,
                                  const CrawlResult& crawl,
                                  const std::vector<Omission>& omissions,
                                  const std::optional<GitDates>& git_dates,
                                  LastModSource lastmod,
                                  JsonReport* json_report,
                                  SitemapBuilder& sitemap) {
  PagesReport pages;
  SitemapEntryMaker entries(settings.base_address,
                            settings.change_frequency);
  // Pages written together share their time stamp: the last one is kept.
  bool stamped = false;
  std::int64_t stamped_time = 0;
  std::string stamp;
  std::string git_path;
  // A page's url entry goes into the sitemap and, with its location, into
  // the JSON report.
  const auto add_entry = [&](std::string_view path,
                             std::string_view location_path,
                             std::string_view lastmod_text) {
    sitemap.AddEntry(entries.Entry(path, location_path, lastmod_text));
    if (json_report) {
      json_report->AddPage(
          PageLocation(settings.base_address, path, location_path),
          lastmod_text.empty() ? std::nullopt
                               : std::optional<std::string_view>(lastmod_text),
          {});
    }
  };
  // Locations spell each page as its file is named on disk.
  auto file = crawl.facts.files.begin();
  for (std::int64_t i = 0; i < crawl.page_list.Count(); ++i) {
    const std::string_view path = crawl.page_list.Get(i);
    std::string_view location_path = path;
    if (file != crawl.facts.files.end() &&
        file->first == static_cast<std::size_t>(i)) {
      location_path = file->second;
      ++file;
    }
    AppendReportLine(pages.text, path);
    // A page left out of the sitemap stays in the link report: it was
    // found.
    const Omission omission = omissions[static_cast<std::size_t>(i)];
    if (omission != Omission::kNone) {
      if (json_report) {
        json_report->AddPage(std::nullopt, std::nullopt,
                             OmissionName(omission));
      }
      continue;
    }
    if (lastmod == LastModSource::kNone) {
      add_entry(path, location_path, {});
      continue;
    }
    if (git_dates) {
      git_path.assign(location_path);
      std::replace(git_path.begin(), git_path.end(), '\\', '/');
      const std::optional<std::int64_t> committed = git_dates->DateOf(git_path);
      const std::optional<LocalTime> local =
          committed ? ToLocalTime(*committed) : std::nullopt;
      if (local) {
        stamp = FormatTimeStamp(*local);
        stamped = false;
        add_entry(path, location_path, stamp);
        continue;
      }
      ++pages.uncommitted;
    }
    const auto& time = crawl.page_times[static_cast<std::size_t>(i)];
    if (!time) {
      stamp = FileStamp(site, path);
      stamped = false;
    } else if (!stamped || *time != stamped_time) {
      stamp = TimeStamp(site, path, *time);
      stamped = true;
      stamped_time = *time;
    }
    add_entry(path, location_path, stamp);
  }
  return pages;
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
// lines, then the pages in the order found) and the sitemap. Empties the
// crawl's lists as they are written.
BuiltOutputs BuildOutputs(SiteFolder& site,
                          const SiteSettings& settings, CrawlResult& crawl,
                          const PageSelection& selection,
                          const std::optional<GitDates>& git_dates,
                          JsonReport* json_report, const RunOptions& options,
                          const SitemapBuilder::HandOff& hand_off) {
  // On a large site the links are sorted and their part of the report made
  // on a second thread, while this one builds the sitemap; a small site does
  // not repay starting one. With a located report the crawl has sorted the
  // links already: they are written here, and the second thread puts the
  // located links in order instead.
  constexpr std::size_t kPagesForSecondThread = 1000;
  BuiltOutputs built;
  built.report_entries = crawl.page_list.Count();
  OutputText report;
  PagesReport pages;
  SitemapBuilder sitemap(settings.base_address, options.limits, hand_off);
  const auto report_links = [&] {
    built.report_entries += ReportLinks(crawl.link_list, report);
  };
  RunTasks(
      UseSecondThread(options.threads,
                      static_cast<std::size_t>(crawl.page_list.Count()),
                      kPagesForSecondThread),
      [&] {
        pages = ReportPagesAndSitemap(site, settings, crawl,
                                      selection.omissions, git_dates,
                                      options.lastmod, json_report, sitemap);
        if (crawl.located) report_links();
      },
      [&] {
        if (!crawl.located) {
          report_links();
          return;
        }
        // The orphans are found among the page files listed during the
        // crawl.
        crawl.located->FinishFromListing(
            [&excludes = selection.rules.excludes](std::string_view path) {
              return excludes.Excludes(path);
            });
      });
  if (pages.uncommitted > 0 && options.warn) {
    options.warn(
        "--lastmod git: " + DecimalText(pages.uncommitted) +
        (pages.uncommitted == 1
             ? " page is not committed or has changes not committed; its "
               "lastmod is the file's time"
             : " pages are not committed or have changes not committed; "
               "their lastmod is the file's time"));
  }
  crawl.page_list.Clear();
  report.Append(std::move(pages.text));

  built.files = sitemap.Finish();
  built.numbered = built.files.size() - 1;
  built.files.emplace_back("sitemap.txt", std::move(report));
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

// The site folder's outputs while this run makes them and puts them in
// place. That happens under the folder's lock, so that two runs on one
// folder never mix their files, nor take each other's temporary files for
// leftovers of a run that was killed; a second run waits. A large sitemap's
// numbered files are written ahead, as each is complete, rather than held
// until the end: those not put in place are removed when this ends.
class FolderOutputs {
 public:
  FolderOutputs(FileSystem& fs, const RunOptions& options)
      : fs_(fs), options_(options) {
    const std::string seconds = DecimalText(options.wait.count());
    FileSystem::LockResult locked = fs.LockFolder(options.wait, [&] {
      if (options.warn) {
        options.warn("another process holds the lock of the folder " +
                     options.site_name + "; waiting up to " + seconds +
                     " seconds for it to let go");
      }
    });
    if (locked.held_elsewhere) {
      // Nothing is replaced: the holder may be writing these very files.
      throw Failure(
          FailureKind::kFileCreateError, "Cannot create file sitemap.xml",
          "sitemap.xml",
          "another process holds the lock of the folder " + options.site_name +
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
    WriteOutputFiles(fs_, files, options_.before_rename,
                     options_.after_write_step, options_.threads);
    files.clear();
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

// The outcome of a run that wrote its outputs.
RunOutcome WrittenOutcome(std::string base_address, const BuiltOutputs& built,
                          std::string check_text,
                          std::unique_ptr<LinkReport> located,
                          std::unique_ptr<JsonReport> json_report,
                          const RunOptions& options) {
  RunOutcome outcome;
  outcome.base_address = std::move(base_address);
  outcome.wrote = true;
  outcome.pages = built.sitemap_entries;
  if (options.check) {
    outcome.check_text = std::move(check_text);
    outcome.broken_links = located->counts().broken_links;
  }
  if (options.report == RunOptions::Report::kHandBack) {
    outcome.report = std::move(json_report);
  }
  outcome.links = std::move(located);
  outcome.report_entries = built.report_entries;
  return outcome;
}

}  // namespace

RunOutcome RunSite(FileSystem& fs, const Collation& collation,
                   const RunOptions& options) {
  // A folder that cannot be read would look like one without a start page,
  // and the run would end as if all were well.
  fs.CheckListable("", options.site_name);
  SiteFolder site(fs);
  const SiteSettings settings = ReadSettings(site, options);
  const std::optional<std::string> start_page = FindStartPage(site);
  // Without a start page the run ends quietly: no warning either.
  if (!start_page) {
    RunOutcome outcome;
    outcome.base_address = settings.base_address;
    return outcome;
  }
  if (options.warn) {
    for (const std::string& warning : settings.warnings) options.warn(warning);
  }

  const std::unique_ptr<CrawlResult> crawl =
      CrawlSite(site, collation, *start_page, options);
  std::unique_ptr<JsonReport> json_report;
  if (options.report != RunOptions::Report::kNone) {
    json_report =
        std::make_unique<JsonReport>(settings.base_address, *crawl->located,
                                     options.threads);
  }
  const PageSelection selection =
      SelectSitemapPages(site, *crawl, settings.base_address, options);
  const std::optional<GitDates> git_dates = ReadCommitDates(options);
  // The crawl's tables are freed: the outputs are smaller than they were.
  GiveBackFreeMemory();
  FolderOutputs outputs(fs, options);
  BuiltOutputs built = BuildOutputs(
      site, settings, *crawl, selection, git_dates, json_report.get(), options,
      [&outputs](OutputFile file) { return outputs.WriteAhead(std::move(file)); });
  // Writing the outputs mostly waits on the disk: the `--check` lines of a
  // large site are made meanwhile. They are shown only once the outputs are
  // in place.
  constexpr std::size_t kLinesForSecondThread = 10000;
  std::string check_text;
  std::size_t check_lines = 0;
  if (options.check) {
    const LinkReport::Counts counts = crawl->located->counts();
    check_lines = counts.broken_links + counts.case_mismatches +
                  counts.orphan_pages;
  }
  RunTasks(
      options.check && UseSecondThread(options.threads, check_lines,
                                       kLinesForSecondThread),
      [&] {
        outputs.PutInPlace(std::move(built.files), built.numbered);
      },
      [&] {
        if (options.check) check_text = crawl->located->CheckText();
      });
  return WrittenOutcome(settings.base_address, built, std::move(check_text),
                        std::move(crawl->located), std::move(json_report),
                        options);
}

std::string CompletionText(const RunOutcome& outcome) {
  return outcome.base_address + "\rPages: " + DecimalText(outcome.pages);
}

}  // namespace quillon
