// Layout time per node for trees of rows and columns of texts and boxes
// (some wrapping): the first layout of a freshly built tree, and the relayout
// of the same tree in the next frame, which reuses cached boxes. Build,
// paint and present are not counted; text is measured by the fixed-box
// measurer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

#include "bench/bench_results.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"

namespace {

using namespace weft::ui;

// One card is 10 nodes: a row holding a label, an icon-sized box, a column
// of two texts (one wrapping), a growing spacer and a button with a box and
// a label. Every fourth card wraps.
void card(Context& c, int i) {
  Element row = Row(c).Padding(8).Gap(6);
  if (i % 4 == 0) row.Wrap();
  row.Children([&] {
    Text(c, "Item " + std::to_string(i));
    Box(c).Size(16, 16);
    Column(c).Shrink(1).Children([&] {
      Text(c, "Title of entry number " + std::to_string(i)).FontSize(16);
      Text(c, "A longer description that wraps onto more than one line when the column is narrow");
    });
    Box(c).Grow(1);
    ButtonBase(c).Padding(4, 12).Gap(4).Children([&] {
      Box(c).Size(12, 12);
      Text(c, "Open");
    });
  });
}

// CPU time of this thread: the machines running benchmarks are shared, and
// wall time would count other processes' slices.
Duration threadTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<Duration>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void view(Context& c, int cards) {
  Column(c).Gap(4).Children([&] {
    for (int i = 0; i < cards; ++i) card(c, i);
  });
}

struct result {
  double firstUs, cachedUs;
  // Build passes of the two frames, for reference: the layout cache takes
  // its input snapshot while the second frame builds.
  double firstBuildUs, cachedBuildUs;
  size_t nodes;
};

result measure(int cards, int runs) {
  std::vector<double> first, cached, firstBuild, cachedBuild;
  size_t nodes = 0;
  for (int r = 0; r < runs; ++r) {
    HeadlessHost host;
    host.captureTree = false;
    host.contentSize = ContentSize{1024, 768, 1};
    engine rt([cards](Context& c) { view(c, cards); }, &host);
    rt.statsClock = threadTime;
    rt.frameEvent();
    nodes = rt.build.arena.live();
    first.push_back(static_cast<double>(rt.lastTimes.layout) / 1e3);
    firstBuild.push_back(static_cast<double>(rt.lastTimes.build) / 1e3);
    rt.requestFrame();
    host.frameRequested = false;
    rt.frameEvent();
    if (rt.lay.computed != 0)
      std::fprintf(stderr, "layout_bench: cached relayout computed boxes\n");
    cached.push_back(static_cast<double>(rt.lastTimes.layout) / 1e3);
    cachedBuild.push_back(static_cast<double>(rt.lastTimes.build) / 1e3);
  }
  // The fastest run: these machines are shared, and other processes only
  // ever make a run slower.
  double n = static_cast<double>(nodes);
  auto best = [n](const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end()) / n;
  };
  return result{best(first), best(cached), best(firstBuild), best(cachedBuild), nodes};
}

void report(const std::string& name, double value) {
  std::printf("%s %.3f us/node\n", name.c_str(), value);
  bench::AppendResult(name, value, "us/node");
}

}  // namespace

int main() {
  struct size {
    const char* suffix;
    int cards, runs;
  };
  const size sizes[] = {{"1k", 100, 41}, {"10k", 1000, 11}};
  // LAYOUT_BENCH_CARDS=n measures one tree of n cards instead, to see how
  // the cost per node changes with the size of the tree.
  if (const char* n = std::getenv("LAYOUT_BENCH_CARDS")) {
    result r = measure(std::atoi(n), 11);
    std::printf("%zu nodes: first %.3f cached %.3f us/node\n", r.nodes, r.firstUs, r.cachedUs);
    return 0;
  }
  for (const size& s : sizes) {
    result r = measure(s.cards, s.runs);
    std::printf("%s tree: %zu nodes (build %.3f / %.3f us/node in the two frames)\n", s.suffix,
                r.nodes, r.firstBuildUs, r.cachedBuildUs);
    report(std::string("layout_first_us_per_node_") + s.suffix, r.firstUs);
    report(std::string("layout_cached_us_per_node_") + s.suffix, r.cachedUs);
  }
  return 0;
}
