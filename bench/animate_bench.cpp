// What AnimateTo costs a frame: 1,000 elements each with one spring that is
// moving, built and stepped every frame, against the same tree whose values
// are plain numbers. The difference per value is `animate_ns_per_value`
// (request recording, validation, channel lookup and one spring step). The
// raw channel step is reported beside it for reference.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <time.h>

#include "bench/bench_results.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/channel.h"
#include "weft/ui/engine.h"

namespace {

using namespace weft::ui;

constexpr int kValues = 1000;
constexpr Duration kFrame = 16'666'667;

Duration threadTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<Duration>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Build time per frame (ns), best of `frames` frames after a warm-up, with
// every element's value animating (or not).
double buildNs(bool animated, int frames) {
  HeadlessHost host;
  host.captureTree = false;
  float target = 0;
  Animation spring;
  spring.Spring.Duration = 2 * weft::ui::Second;  // slow: still moving for every measured frame
  spring.Spring.Bounce = 0.2f;
  float sink = 0;
  engine rt(
      [&](Context& c) {
        Column(c).Children([&] {
          for (int i = 0; i < kValues; ++i) {
            Element b = Box(c);
            sink += animated ? b.AnimateTo(0, target + static_cast<float>(i), spring)
                             : target + static_cast<float>(i);
          }
        });
      },
      &host);
  rt.statsClock = threadTime;
  rt.frameEvent();
  target = 1000;
  std::vector<double> times;
  for (int f = 0; f < frames + 3; ++f) {
    host.clock += kFrame;
    rt.requestFrame();
    host.frameRequested = false;
    rt.frameEvent();
    if (f >= 3) times.push_back(static_cast<double>(rt.lastTimes.build));
  }
  if (animated && !rt.animating) std::fprintf(stderr, "animate_bench: values settled early\n");
  if (sink == 0.5f) std::printf(" ");  // keeps the values used
  return *std::min_element(times.begin(), times.end());
}

double channelStepNs() {
  std::vector<channel> chans(kValues);
  Animation spring;
  spring.Spring.Duration = 2 * weft::ui::Second;
  spring.Spring.Bounce = 0.2f;
  Time now = weft::ui::Second;
  for (int i = 0; i < kValues; ++i) {
    chans[i] = channel::at_rest(0, now);
    chans[i].retarget(static_cast<float>(i + 1), spring, now);
  }
  double best = 1e18;
  for (int f = 0; f < 60; ++f) {
    now += kFrame;
    const Duration t0 = threadTime();
    for (channel& c : chans) c.advance(now);
    best = std::min(best, static_cast<double>(threadTime() - t0));
  }
  return best / kValues;
}

}  // namespace

int main() {
  const double with = buildNs(true, 60), without = buildNs(false, 60);
  const double perValue = (with - without) / kValues;
  std::printf("build %.1f us with %d animated values, %.1f us without\n", with / 1e3, kValues,
              without / 1e3);
  std::printf("animate_ns_per_value %.1f ns (channel step alone %.1f ns)\n", perValue,
              channelStepNs());
  bench::AppendResult("animate_ns_per_value", perValue, "ns");
  return 0;
}
