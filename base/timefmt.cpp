#include "base/timefmt.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace base {

std::string FormatRFC3339(int year, int month, int day, int hour, int minute, int second,
                          long offset_seconds) {
  char sign = offset_seconds < 0 ? '-' : '+';
  long off = std::labs(offset_seconds) / 60;
  char buf[96];  // roomy: the compiler cannot bound the fields' widths
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, month, day,
                hour, minute, second, sign, off / 60, off % 60);
  return buf;
}

std::string FormatRFC3339Local(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  long offset = 0;
#ifdef _WIN32
  localtime_s(&local, &secs);
  // The offset is what the local wall clock reads minus UTC at this instant.
  std::tm copy = local;
  offset = static_cast<long>(_mkgmtime(&copy) - secs);
#else
  localtime_r(&secs, &local);
  offset = local.tm_gmtoff;
#endif
  return FormatRFC3339(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec, offset);
}

}  // namespace base
