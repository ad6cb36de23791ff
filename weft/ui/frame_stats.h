// Optional frame timing log, switched on by WEFT_FRAME_STATS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "weft/ui/time.h"

namespace weft::ui {

struct frameStatsConfig {
  bool enabled = false;
  Duration threshold = 8 * Millisecond;  // log frames that took longer
  bool all = false;                      // log every frame
  std::string warning;                   // set when the value was not understood
};

// Reads a WEFT_FRAME_STATS value.
frameStatsConfig parseFrameStats(std::optional<std::string_view> value);

struct frameTimes {
  uint64_t frame = 0;
  Duration total = 0, build = 0, layout = 0, paint = 0, present = 0;
  int passes = 0;
  bool repaintOnly = false;
  std::string presenter;  // how the frame was shown, empty: not shown
  bool uncapped = false;
  int64_t textLayouts = 0;
  // Allocation figures when the program counts them (negative: unknown).
  double allocations = -1, allocatedKB = -1;
};

// The log line of one frame.
std::string formatFrameStats(const frameTimes& t);

}  // namespace weft::ui
