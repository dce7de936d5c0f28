// Every decision of a run about a second thread and about giving memory back
// to the system, in one place. What a step makes is the same either way:
// only its speed and the run's peak of memory change.
#ifndef QUILLON_RUN_RUN_PLAN_H_
#define QUILLON_RUN_RUN_PLAN_H_

#include <cstddef>

#include "platform/site_folder.h"
#include "platform/threads.h"

namespace quillon {

class RunPlan {
 public:
  // `threads` says whether second threads are used where they pay off
  // (kAuto), never, or always (the tests drive both ways with it).
  explicit RunPlan(ThreadUse threads) : threads_(threads) {}

  // The crawl: a second thread reads and parses pages ahead of the one
  // that classifies their links, once the site proves larger than a few
  // pages. Reading is most of a crawl: the second thread takes 44% off the
  // wall time of a 100,000-page site (bench/run.py's 100k row).
  ThreadUse crawl_threads() const { return threads_; }
  static constexpr std::size_t kPagesBeforeReadAhead = 32;

  // The located report is made from what the walk meets on a second
  // thread beside the walk, which then lists the site's page files for
  // it: 4.5% of the 100k row with --check --report.
  bool LocatedReportBesideWalk() const { return threads_ != ThreadUse::kOff; }

  // The outputs: sitemap.txt's links are put in order (and, without a
  // located report, their lines made) on one thread while the sitemap is
  // built on the other: 9% of the heavy chain (a million pages and two
  // million links), 2% of the 100k row.
  bool LinksBesideSitemap(std::size_t pages) const;
  // The --check lines are made while the outputs are written to disk: 3%
  // of the 100k row with --check --report.
  bool CheckLinesBesideWriting(std::size_t lines) const;

  // Memory. Once every page is read, the folders' listings are wanted again
  // only for a page the walk reads anew, which is rare: they are forgotten,
  // and their many small blocks given back, so that the walk's large ones
  // do not come on top of them.
  void AfterReading(SiteFolder& site) const;
  // Once the crawl's tables are freed, the outputs, smaller than they were,
  // take their place.
  void AfterCrawl() const;

 private:
  ThreadUse threads_;
};

}  // namespace quillon

#endif  // QUILLON_RUN_RUN_PLAN_H_
