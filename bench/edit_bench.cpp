// Editing cost of a text input, headless with the text system's stub engine:
//   edit_insert_us_10k   microseconds of CPU time to type one character into
//                        a 10 000-character single-line field and run the
//                        frame that applies it, lays the field out (shaping
//                        its line and scrolling to the caret) and paints it.
// The character is taken out again between measured rounds, so the field
// stays at 10 000 characters.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_results.h"
#include "weft/internal/platform/keys.h"
#include "weft/internal/text/system.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/element.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/text_system_measurer.h"

namespace {

using namespace weft::ui;
using weft::platform::SurfaceEvent;
using Kind = weft::platform::SurfaceEventKind;

struct field {
  weft::text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  std::string value;
  std::unique_ptr<engine> rt;

  field() {
    host.text = &measurer;
    host.captureTree = false;
    host.contentSize = ContentSize{560, 200, 1};
    for (int i = 0; value.size() < 10000; ++i) value += (i % 7 == 6) ? ' ' : char('a' + i % 26);
    rt = std::make_unique<engine>(
        [this](Context& c) {
          Column(c).Padding(20).Children(
              [&] { TextInputBase(c, &value).Size(480, 32).Padding(0, 10); });
        },
        &host);
    attachPainter(*rt, system);
    rt->frameEvent();
    // Focus the field with a click; the caret goes to the middle's nearest
    // place under the pointer, then to the end.
    SurfaceEvent ev;
    ev.Kind = Kind::kPointerDown;
    ev.X = 100;
    ev.Y = 36;
    ev.Clicks = 1;
    rt->event(ev);
    ev.Kind = Kind::kPointerUp;
    rt->event(ev);
    key(weft::platform::kKeyEnd);
    rt->frameEvent();
  }
  void key(uint16_t k) {
    SurfaceEvent ev;
    ev.Kind = Kind::kKeyDown;
    ev.Key = k;
    rt->event(ev);
  }
  void type(const char* s) {
    SurfaceEvent ev;
    ev.Kind = Kind::kTextInsert;
    ev.Text = s;
    rt->event(ev);
  }
};

void EditInsert10k(benchmark::State& state) {
  field f;
  for (auto _ : state) {
    f.type("x");
    f.rt->frameEvent();
    state.PauseTiming();
    f.key(weft::platform::kKeyBackspace);
    f.rt->frameEvent();
    f.host.clock += 2 * Second;  // each character its own undo step
    state.ResumeTiming();
  }
  if (f.value.size() != 10000) state.SkipWithError("the field did not keep its length");
}
BENCHMARK(EditInsert10k)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Keeps the median's CPU time as the figure.
class figures : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        median = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double median = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  figures out;
  benchmark::RunSpecifiedBenchmarks(&out);
  benchmark::Shutdown();
  if (out.median > 0) bench::AppendResult("edit_insert_us_10k", out.median, "us");
  return 0;
}
