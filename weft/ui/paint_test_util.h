// A window for painter tests: a headless host whose text is measured by a
// text system with the stub engine, and a painter attached to its runtime.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "weft/internal/scene/scene.h"
#include "weft/internal/text/system.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui::testing {

struct PaintWindow {
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  std::function<void(Context&)> view = [](Context&) {};
  std::unique_ptr<engine> rt;

  explicit PaintWindow(float w = 200, float h = 200, float scale = 1) {
    host.text = &measurer;
    host.contentSize = ContentSize{w, h, scale};
    host.captureTree = false;
    rt = std::make_unique<engine>([this](Context& c) { view(c); }, &host);
    attachPainter(*rt, system);
  }
  const scene::Scene& frame() {
    host.frameRequested = false;
    rt->frameEvent();
    return *rt->paintedScene;
  }
};

// A one-line description of an op for table comparisons: kind and device
// box ("fill 0,0 100x50"), with the paint's colour for fills.
std::string describe(const scene::Op& op);

// The ops of `s` described one a line, with their opacity (" o0.5") when
// set; an image op's blur (" blur8"); a canvas's own ops follow its image
// op, each prefixed with "> " per level of nesting.
std::vector<std::string> outline(const scene::Scene& s, size_t from = 0);

}  // namespace weft::ui::testing
