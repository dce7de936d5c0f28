#include <windows.h>

#include "platform/clock.h"

namespace quillon {
namespace {

// Seconds from 1601-01-01, where file times start, to 1970-01-01.
constexpr std::int64_t kEpochOffset = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;

std::int64_t Ticks(const FILETIME& ft) {
  return static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

}  // namespace

std::optional<LocalTime> ToLocalTime(std::int64_t seconds) {
  // File times run from 1601 to 30828; SYSTEMTIME holds years below 30828.
  constexpr std::int64_t kLast = 910692730085;  // 30827-12-31 23:59:59
  if (seconds < -kEpochOffset || seconds > kLast) return std::nullopt;
  const auto ticks =
      static_cast<std::uint64_t>(seconds + kEpochOffset) * kTicksPerSecond;
  FILETIME utc_ft;
  utc_ft.dwLowDateTime = static_cast<DWORD>(ticks);
  utc_ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc;
  if (!::FileTimeToSystemTime(&utc_ft, &utc)) return std::nullopt;
  // The zone's rules for that year (daylight saving time changes over the
  // years), not this year's rules applied to every date.
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  TIME_ZONE_INFORMATION rules;
  SYSTEMTIME local;
  if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
      !::GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) ||
      !::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) {
    return std::nullopt;
  }
  FILETIME local_ft;
  if (!::SystemTimeToFileTime(&local, &local_ft)) return std::nullopt;
  const std::int64_t offset =
      (Ticks(local_ft) - Ticks(utc_ft)) / kTicksPerSecond;
  return LocalTime{local.wYear,
                   local.wMonth,
                   local.wDay,
                   local.wHour,
                   local.wMinute,
                   local.wSecond,
                   static_cast<long>(offset)};
}

}  // namespace quillon
