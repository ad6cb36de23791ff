/*
 * Checks parseFrameStats against a table of WEFT_FRAME_STATS values, including the exact warning
 * text. Also checks formatFrameStats against a full log line and against a repaint-only frame with
 * default fields.
 */
#include <gtest/gtest.h>

#include "weft/ui/frame_stats.h"

namespace weft::ui {
namespace {

TEST(FrameStatsTest, ParsesTheSwitch) {
  struct Case {
    std::optional<std::string_view> value;
    bool enabled, all;
    Duration threshold;
    bool warns;
  };
  // A numeric value replaces the threshold. An invalid or negative value still enables logging
  // with the default 8 ms and only adds a warning.
  const Case cases[] = {
      {std::nullopt, false, false, 8 * Millisecond, false},
      {"", false, false, 8 * Millisecond, false},
      {"0", false, false, 8 * Millisecond, false},
      {"off", false, false, 8 * Millisecond, false},
      {"false", false, false, 8 * Millisecond, false},
      {"no", false, false, 8 * Millisecond, false},
      {"1", true, false, 8 * Millisecond, false},
      {"yes", true, false, 8 * Millisecond, false},
      {"on", true, false, 8 * Millisecond, false},
      {"all", true, true, 0, false},
      {"16", true, false, 16 * Millisecond, false},
      {"2.5", true, false, 2500000, false},
      {"-3", true, false, 8 * Millisecond, true},
      {"fast", true, false, 8 * Millisecond, true},
  };
  for (const Case& c : cases) {
    frameStatsConfig got = parseFrameStats(c.value);
    // Names the value in failure messages, with "<unset>" for nullopt.
    std::string v(c.value.value_or("<unset>"));
    EXPECT_EQ(got.enabled, c.enabled) << v;
    EXPECT_EQ(got.all, c.all) << v;
    EXPECT_EQ(got.threshold, c.threshold) << v;
    EXPECT_EQ(!got.warning.empty(), c.warns) << v;
  }
  EXPECT_EQ(parseFrameStats("fast").warning,
            "weft: WEFT_FRAME_STATS=\"fast\" is not a number of milliseconds: logging frames over "
            "8 ms");
}

TEST(FrameStatsTest, FormatsALogLine) {
  frameTimes t;
  t.frame = 42;
  // A 12.5 ms total minus 10 ms of phases leaves "other 2.50", and passes 2 adds "(2 passes)".
  t.total = 12'500'000;
  t.build = 4'000'000;
  t.layout = 3'000'000;
  t.paint = 2'000'000;
  t.present = 1'000'000;
  t.passes = 2;
  t.presenter = "drawn in memory";
  t.uncapped = true;
  t.textLayouts = 7;
  t.allocations = 120;
  t.allocatedKB = 3.5;
  EXPECT_EQ(formatFrameStats(t),
            "weft: frame 42 took 12.50 ms: build 4.00 (2 passes), layout 3.00, paint 2.00, "
            "present 1.00 (drawn in memory, uncapped), other 2.50; meanwhile the process made "
            "about 120 allocations, 3.5 KB, 7 text layouts; no GC");
  // With default fields there is no presenter, so the line says "not shown", and repaintOnly tags
  // the zero build time with "(painted again)".
  frameTimes r;
  r.frame = 3;
  r.repaintOnly = true;
  std::string line = formatFrameStats(r);
  EXPECT_NE(line.find("build 0.00 (painted again)"), std::string::npos);
  EXPECT_NE(line.find("(not shown)"), std::string::npos);
}

}  // namespace
}  // namespace weft::ui
