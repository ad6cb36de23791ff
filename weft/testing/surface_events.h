// Surface events as a window delivers them, for tests that drive a runtime
// directly (engine::event).
#pragma once

#include <cstdint>

#include "weft/internal/platform/surface_event.h"

namespace weft::testing {

// A pointer event at (x, y) in logical pixels.
inline platform::SurfaceEvent pointerEvent(platform::SurfaceEventKind kind, double x, double y,
                                           int button = 0, int clicks = 1, uint8_t mods = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Button = button;
  ev.Clicks = clicks;
  ev.Mods = mods;
  return ev;
}

// A key event (down or up) with its modifiers.
inline platform::SurfaceEvent keyEvent(platform::SurfaceEventKind kind, uint16_t key,
                                       uint8_t mods = 0) {
  platform::SurfaceEvent ev;
  ev.Kind = kind;
  ev.Key = key;
  ev.Mods = mods;
  return ev;
}

}  // namespace weft::testing
