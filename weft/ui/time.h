// Times and durations are nanosecond counts; times are on the host's
// monotonic clock, 0 meaning "none".
#pragma once

#include <cstdint>

namespace weft::ui {

using Duration = int64_t;
using Time = int64_t;

inline constexpr Duration Millisecond = 1'000'000;
inline constexpr Duration Second = 1'000'000'000;

}  // namespace weft::ui
