#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quillon {
namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Whatever the zone the tests run in, local time less its offset is the
// moment itself: the offset is the one in force at that moment.
TEST(Clock, LocalTimeLessItsOffsetIsTheMoment) {
  const std::int64_t moments[] = {
      0,           // 1970-01-01, before the MS-DOS dates
      315532800,   // 1980-01-01
      1704067200,  // 2024-01-01, winter in the north
      1719792000,  // 2024-07-01, summer in the north
      1714554425,  // 2024-05-01 09:07:05
      4102444799,  // 2099-12-31 23:59:59
  };
  for (const std::int64_t moment : moments) {
    const std::optional<LocalTime> local = ToLocalTime(moment);
    ASSERT_TRUE(local.has_value()) << moment;
    const std::int64_t seconds =
        DaysFromCivil(local->year, local->month, local->day) * 86400 +
        local->hour * 3600 + local->minute * 60 + local->second;
    EXPECT_EQ(moment, seconds - local->utc_offset) << moment;
    EXPECT_EQ(0, local->utc_offset % 60) << moment;
  }
}

}  // namespace
}  // namespace quillon
