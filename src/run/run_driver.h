// The program's main sequence: settings, crawl, link report and sitemap.
#ifndef QUILLON_RUN_RUN_DRIVER_H_
#define QUILLON_RUN_RUN_DRIVER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/git_dates.h"
#include "platform/output_writer.h"
#include "platform/threads.h"
#include "run/check_report.h"
#include "run/command_line.h"
#include "run/sitemap_writer.h"
#include "text/string_list.h"

namespace quillon {

// A JSON report that the caller writes, a piece at a time, once the
// outputs are in place; it holds what it is made from.
class ReportPieces {
 public:
  virtual ~ReportPieces() = default;
  // See JsonReport::Next.
  virtual bool Next(std::string& piece) = 0;
};

struct RunOptions {
  // The program's own executable, for the default base address.
  std::string executable_path;
  // The site folder as the user named it, for messages about the folder
  // itself.
  std::string site_name = ".";
  // Where the outputs are written: the folder of `output_fs`, named
  // `output_name` in messages; the site folder when it is null. The lock
  // and the removal of leftovers are there.
  FileSystem* output_fs = nullptr;
  std::string output_name = ".";
  // How long a lock on the output folder that another process holds is
  // waited for before the run fails; zero fails at once.
  std::chrono::seconds wait{60};
  SitemapLimits limits;
  // Called with each warning about the settings, as soon as it is known.
  std::function<void(const std::string&)> warn;
  // Called when every output file is written, before any is put in place.
  std::function<void()> before_rename;

  // The located link report: the outcome holds the --check lines, in
  // `check_format`.
  bool check = false;
  CheckReport::Format check_format;
  // With the located report: whether the fragments links name are checked,
  // and the patterns of the targets whose broken links, fragments and
  // resources are not reported.
  bool fragments = true;
  std::vector<std::string> ignores;
  // The JSON report: none; staged, written as `report_name` in `report_fs`
  // together with the other outputs; or returned in the outcome, for the
  // caller to write once the other outputs are in place.
  enum class Report { kNone, kStaged, kReturned };
  Report report = Report::kNone;
  FileSystem* report_fs = nullptr;
  std::string report_name;
  // Called after each step of putting the outputs in place: each temporary
  // file written, each rename, each stale numbered sitemap removed.
  std::function<void()> after_write_step;
  // The base address in place of Quillon.ini's first line, as given.
  std::optional<std::string> base_url;
  // Every page found gets its url entry, noindex and canonical pages too.
  bool all_pages = false;
  // Pages whose path matches one of these get no url entry.
  std::vector<std::string> excludes;
  // Where lastmod comes from; for kGit, how git is run in the site folder.
  LastModSource lastmod = LastModSource::kFileTime;
  GitCommand git;
  // Whether the run uses second threads (see RunPlan); the files written
  // are the same either way.
  ThreadUse threads = ThreadUse::kAuto;
};

struct RunOutcome {
  // False for the quiet end: no start page, nothing written.
  bool wrote = false;
  std::string base_address;
  std::int64_t pages = 0;  // url entries in the sitemap
  // With RunOptions::check: the --check lines, and how many broken links,
  // fragments and resources they name.
  std::string check_text;
  std::uint64_t broken = 0;
  // With RunOptions::Report::kReturned, the JSON report, made as it is
  // read; it holds what it is made from.
  std::unique_ptr<ReportPieces> report;
  // Entries of sitemap.txt: links recorded and pages found.
  std::int64_t report_entries = 0;
};

// Runs the whole program on the site in `fs`, which is only read when the
// outputs go to another folder. Throws Failure; when it does, no output file
// has been replaced.
RunOutcome RunSite(FileSystem& fs, const Collation& collation,
                   const RunOptions& options);

// The completion message: the base address, a carriage return, "Pages: " and
// the number of url entries.
std::string CompletionText(const RunOutcome& outcome);

}  // namespace quillon

#endif  // QUILLON_RUN_RUN_DRIVER_H_
