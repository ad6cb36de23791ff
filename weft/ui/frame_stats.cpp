/*
 * Reads the WEFT_FRAME_STATS setting into a frameStatsConfig and formats one frame's timings as a
 * log line. Durations are nanosecond counts, printed as milliseconds with two decimals.
 */
#include "weft/ui/frame_stats.h"

#include <charconv>
#include <cstdio>

#include "weft/ui/quote.h"

namespace weft::ui {
namespace {

std::string ms(Duration d) {
  char buf[32];
  // Converts nanoseconds to milliseconds: 12'500'000 gives "12.50".
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(d) / 1e6);
  return buf;
}

}  // namespace

frameStatsConfig parseFrameStats(std::optional<std::string_view> value) {
  frameStatsConfig c;
  if (!value) return c;
  std::string_view v = *value;
  if (v.empty() || v == "0" || v == "no" || v == "off" || v == "false") return c;
  c.enabled = true;
  // Every value past the off words enables logging, even one rejected below with a warning. The on
  // words keep the 8 ms default threshold.
  if (v == "1" || v == "on" || v == "yes" || v == "true") return c;
  if (v == "all") {
    c.all = true;
    c.threshold = 0;
    return c;
  }
  double msv = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), msv);
  // The whole string must parse and be non-negative. "16ms" stops early and "-3" is negative, so
  // both fall through to the warning; "2.5" gives 2'500'000.
  if (r.ec == std::errc() && r.ptr == v.data() + v.size() && msv >= 0) {
    c.threshold = static_cast<Duration>(msv * 1e6);
    return c;
  }
  c.warning = "weft: WEFT_FRAME_STATS=" + quote(v) +
              " is not a number of milliseconds: logging frames over 8 ms";
  return c;
}

std::string formatFrameStats(const frameTimes& t) {
  std::string build = ms(t.build);
  if (t.repaintOnly) {
    build += " (painted again)";
  } else if (t.passes >= 2) {
    build += " (" + std::to_string(t.passes) + " passes)";
  }
  std::string shown = t.presenter.empty() ? "not shown" : t.presenter;
  if (t.uncapped) shown += ", uncapped";
  // Covers time the four phases do not account for, clamped at 0: 12.5 - 4 - 3 - 2 - 1 = 2.5 ms.
  Duration other = t.total - t.build - t.layout - t.paint - t.present;
  if (other < 0) other = 0;
  char alloc[96];
  if (t.allocations >= 0) {
    std::snprintf(alloc, sizeof alloc, "about %.0f allocations, %.1f KB", t.allocations,
                  t.allocatedKB);
  } else {
    std::snprintf(alloc, sizeof alloc, "an unknown number of allocations");
  }
  return "weft: frame " + std::to_string(t.frame) + " took " + ms(t.total) + " ms: build " + build +
         ", layout " + ms(t.layout) + ", paint " + ms(t.paint) + ", present " + ms(t.present) +
         " (" + shown + "), other " + ms(other) + "; meanwhile the process made " + alloc + ", " +
         std::to_string(t.textLayouts) + " text layouts; no GC";
}

}  // namespace weft::ui
