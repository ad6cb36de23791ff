// The GPU renderer's frame builder on the screen-like view at scale 2:
//   gpu_build_us_screen    median CPU microseconds to build a full frame's
//                          instances and batches (bounds precomputed, as the
//                          renderer's Differ gives them)
//   gpu_batches_screen     batches of that frame (fewer is better); the
//                          summary text is printed beside it
// Text is shaped by the text system's stub engine (fixed boxes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_results.h"
#include "bench/screen_view.h"
#include "weft/internal/gpu/builder.h"
#include "weft/internal/scene/differ.h"
#include "weft/internal/text/system.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/text_system_measurer.h"

namespace {

using namespace weft::ui;

// The painted scene of one frame of the screen.
struct screenScene {
  weft::text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  bench::screen scr;
  std::unique_ptr<engine> rt;
  std::vector<weft::scene::IRect> bounds;

  screenScene() {
    host.text = &measurer;
    host.captureTree = false;
    host.contentSize = ContentSize{560, 648, 2};
    rt = std::make_unique<engine>([this](Context& c) { scr.view(c); }, &host);
    attachPainter(*rt, system);
    rt->invalidateEvent();
    rt->frameEvent();
    weft::scene::OpBounds(scene(), 1, bounds);
  }
  const weft::scene::Scene& scene() const { return *rt->paintedScene; }
  std::vector<weft::scene::IRect> whole() const {
    return {{0, 0, int(scene().Width), int(scene().Height)}};
  }
};

screenScene& shared() {
  static screenScene s;
  return s;
}

void BM_BuildScreen(benchmark::State& state) {
  screenScene& s = shared();
  const auto areas = s.whole();
  weft::gpu::Builder b;
  weft::gpu::BuildOutput out;
  for (auto _ : state) {
    b.Build(s.scene(), s.bounds, areas, out);
    benchmark::DoNotOptimize(out.Batches.data());
  }
  state.counters["batches"] = double(out.Batches.size());
  state.counters["instances"] = double(out.Instances.size());
}
BENCHMARK(BM_BuildScreen)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// The figures for the results file: the median of many timed builds.
void record() {
  screenScene& s = shared();
  const auto areas = s.whole();
  weft::gpu::Builder b;
  weft::gpu::BuildOutput out;
  b.Build(s.scene(), s.bounds, areas, out);  // warm
  std::vector<double> t;
  for (int i = 0; i < 501; i++) {
    const auto t0 = std::chrono::steady_clock::now();
    b.Build(s.scene(), s.bounds, areas, out);
    t.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  std::printf("gpu_build_us_screen %.1f us (%zu ops)\n", t[t.size() / 2], s.scene().Ops.size());
  std::printf("gpu_batches_screen %zu: %s\n", out.Batches.size(), out.Summary().c_str());
  bench::AppendResult("gpu_build_us_screen", t[t.size() / 2], "us");
  bench::AppendResult("gpu_batches_screen", double(out.Batches.size()), "batches");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  record();
  return 0;
}
