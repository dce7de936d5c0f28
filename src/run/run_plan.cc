/*
 * Answers RunPlan's second-thread questions through UseSecondThread with fixed sizes (1000 pages,
 * 10000 lines) and frees folder listings and memory between steps.
 */
#include "run/run_plan.h"

#include "platform/process.h"

namespace quillon {

bool RunPlan::LinksBesideSitemap(std::size_t pages) const {
  return UseSecondThread(threads_, pages, 1000);
}

bool RunPlan::CheckLinesBesideWriting(std::size_t lines) const {
  return UseSecondThread(threads_, lines, 10000);
}

void RunPlan::AfterReading(SiteFolder& site) const {
  site.ForgetListings();
  GiveBackFreeMemory();
}

void RunPlan::AfterCrawl() const { GiveBackFreeMemory(); }

}  // namespace quillon
