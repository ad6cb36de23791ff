// Input costs of the UI runtime, headless:
// - hit_test_ns_10k: the hit chain at a point of a page of 10 000 elements
//   (rows of small buttons in a scrolling column, some rounded clips and
//   rotated elements among them), per query;
// - click_to_frame_us: a pointer press and release on a button of a
//   screen-like view, through the frame whose presented tree shows what the
//   click changed.
// Times are CPU time of this thread (the machines are shared); medians of
// several rounds.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_results.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"

namespace {

using namespace weft::ui;
using weft::platform::SurfaceEvent;
using EventKind = weft::platform::SurfaceEventKind;

Duration threadTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<Duration>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// 100 rows of 99 buttons (with the rows and the column: 10 001 elements).
void page(Context& c) {
  Column(c).ScrollY().Children([&] {
    for (int r = 0; r < 100; ++r) {
      Element row = Row(c).Height(10);
      if (r % 10 == 0) row.Radius(4).Clip();
      row.Children([&] {
        for (int i = 0; i < 99; ++i) {
          Element b = ButtonBase(c).Size(10, 8);
          if (i % 33 == 0) b.Rotate(10);
        }
      });
    }
  });
}

double hitTest() {
  HeadlessHost host;
  host.captureTree = false;
  host.contentSize = ContentSize{1000, 1000, 1};
  engine rt(page, &host);
  rt.frameEvent();
  const size_t records = rt.hits.records.size();
  std::vector<double> rounds;
  size_t found = 0;
  for (int round = 0; round < 15; ++round) {
    const Duration t0 = threadTime();
    constexpr int kQueries = 2000;
    for (int q = 0; q < kQueries; ++q) {
      // Points all over the page: hits near the end of the list and near
      // its start cost differently.
      const float x = static_cast<float>((q * 37) % 1000);
      const float y = static_cast<float>((q * 53) % 1000);
      found += rt.hitChain(x, y).size();
    }
    rounds.push_back(static_cast<double>(threadTime() - t0) / kQueries);
  }
  std::printf("hit list of %zu records (%zu chain ids found)\n", records, found);
  return median(rounds);
}

// A card of labels and a row of buttons; a click on the first button
// changes its label.
struct screen {
  int clicks = 0;
  void view(Context& c) {
    Column(c).Padding(16).Gap(8).Children([&] {
      for (int i = 0; i < 6; ++i) {
        Row(c).Gap(6).Children([&] {
          Box(c).Size(16, 16).Radius(4);
          Text(c, "Option " + std::to_string(i));
          Box(c).Grow(1);
          Text(c, "detail");
        });
      }
      Row(c).Gap(8).Children([&] {
        Element b = ButtonBase(c).Size(120, 32);
        if (b.Clicked()) ++clicks;
        b.Children([&] { Text(c, "Clicked " + std::to_string(clicks)); });
        for (int i = 0; i < 3; ++i) ButtonBase(c).Size(80, 32).Children([&] { Text(c, "Other"); });
      });
    });
  }
};

double clickToFrame() {
  HeadlessHost host;
  host.contentSize = ContentSize{560, 648, 1};
  screen s;
  engine rt([&](Context& c) { s.view(c); }, &host);
  rt.frameEvent();
  host.frameRequested = false;
  // Inside the button, on its label.
  const auto* label = host.presents.back().find("Clicked 0");
  const float x = label->x + 2, y = label->y + 2;
  std::vector<double> rounds;
  for (int round = 0; round < 200; ++round) {
    const int before = s.clicks;
    const std::string want = "Clicked " + std::to_string(before + 1);
    const Duration t0 = threadTime();
    SurfaceEvent ev;
    ev.Kind = EventKind::kPointerDown;
    ev.X = x;
    ev.Y = y;
    ev.Clicks = 1;
    rt.event(ev);
    ev.Kind = EventKind::kPointerUp;
    rt.event(ev);
    // Frames as the window would deliver them until one shows the click.
    for (int f = 0; f < 4 && host.presents.back().find(want) == nullptr; ++f) {
      if (!host.frameRequested) break;
      host.frameRequested = false;
      rt.frameEvent();
    }
    const Duration t1 = threadTime();
    if (host.presents.back().find(want) == nullptr) {
      std::fprintf(stderr, "the click was not shown\n");
      return -1;
    }
    rounds.push_back(static_cast<double>(t1 - t0) / 1e3);
    host.presents.erase(host.presents.begin(), host.presents.end() - 1);
    host.clock += 300 * Millisecond;  // not a double click
  }
  return median(rounds);
}

}  // namespace

int main() {
  const double hit = hitTest();
  std::printf("hit_test_ns_10k: %.0f ns per hit chain\n", hit);
  bench::AppendResult("hit_test_ns_10k", hit, "ns");
  const double click = clickToFrame();
  std::printf("click_to_frame_us: %.1f us from press to the frame that shows the click\n", click);
  if (click >= 0) bench::AppendResult("click_to_frame_us", click, "us");
  return click >= 0 ? 0 : 1;
}
