// Test helper: local time that is UTC, for tests that compare time stamps.
#ifndef QUILLON_PLATFORM_TIME_ZONE_TESTING_H_
#define QUILLON_PLATFORM_TIME_ZONE_TESTING_H_

namespace quillon {

// Makes local time UTC for this process where the system allows it (TZ on
// POSIX). False when local time is not UTC afterwards: Windows takes the
// time zone from the system alone, and the caller should skip its test.
bool UseUtcAsLocalTime();

}  // namespace quillon

#endif  // QUILLON_PLATFORM_TIME_ZONE_TESTING_H_
