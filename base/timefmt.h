// Timestamps for logs people read: RFC 3339 in the machine's local time zone.
#pragma once

#include <chrono>
#include <string>

namespace base {

// "2026-12-16T10:32:22+08:00" (seconds precision, "Z" never used: the offset
// is written even when it is zero, as "+00:00").
std::string FormatRFC3339Local(std::chrono::system_clock::time_point t);

// Formats a broken-down time with the given UTC offset in seconds.
std::string FormatRFC3339(int year, int month, int day, int hour, int minute, int second,
                          long offset_seconds);

}  // namespace base
