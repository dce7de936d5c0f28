/*
 * Makes local time UTC by setting TZ and rereading it, so it always returns true.
 */
#include <stdlib.h>
#include <time.h>

#include "platform/time_zone_testing.h"

namespace quillon {

bool UseUtcAsLocalTime() {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  return true;
}

}  // namespace quillon
