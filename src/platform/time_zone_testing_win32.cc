#include "platform/clock.h"
#include "platform/time_zone_testing.h"

namespace quillon {

bool UseUtcAsLocalTime() {
  // A winter and a summer day: a zone with daylight saving time differs on
  // one of them.
  for (const std::int64_t seconds : {1704067200, 1719792000}) {
    const std::optional<LocalTime> local = ToLocalTime(seconds);
    if (!local || local->utc_offset != 0) return false;
  }
  return true;
}

}  // namespace quillon
