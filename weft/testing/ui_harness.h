// Drives a runtime with a headless host for tests.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"

namespace weft::ui::testing {

struct Harness {
  HeadlessHost host;
  std::function<void(Context&)> view = [](Context&) {};
  std::unique_ptr<engine> rt;

  Harness() {
    // Round numbers: 10 px per character and 12 px lines at font size 10.
    host.measurer.Advance = 1.0f;
    host.measurer.LineHeight = 1.2f;
    host.measurer.Ascent = 1.0f;
    rt = std::make_unique<engine>([this](Context& c) { view(c); }, &host);
    rt->consistencyChecks = true;
  }
  // Runs one frame as the window would when it is due.
  void frame() {
    host.frameRequested = false;
    rt->frameEvent();
  }
  const HeadlessHost::capture& shown() const { return host.presents.back(); }
  const HeadlessHost::shownNode* byId(uint64_t id) const {
    for (const auto& n : shown().nodes) {
      if (n.id == id) return &n;
    }
    return nullptr;
  }
  state* stateOf(uint64_t id) const {
    auto it = rt->states.find(id);
    return it == rt->states.end() ? nullptr : it->second;
  }
};

}  // namespace weft::ui::testing
