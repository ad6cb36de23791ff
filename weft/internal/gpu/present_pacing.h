// When a frame drawn by the GPU renderer reaches the screen, and when the
// frame runtime is woken for the next one. The renderer tells it what the
// display and the timing queries say and carries out its answers; the
// decisions live here, apart from Direct3D, so they are tested natively.
//
// Holding: a frame drawn while the previous one is still on screen (the swap
// chain has not yet taken it) is not presented but held, and the renderer
// presents it from a closure posted to the main thread once the display can
// take it. Only the newest frame is held: a frame drawn while one is held
// replaces it, and the held damage grows by the new frame's (the frame
// texture already holds both). Nothing is held when frames are uncapped or
// when the renderer has no way to post the present; Release drops a held
// frame for good.
//
// Waking: after a present, a frame that cost less than three quarters of the
// refresh period (16,666,666 ns when the period is unknown) lets the
// composition pass before the frame runtime is woken, so the next frame
// starts just after the display took this one and shows fresh input; a
// dearer frame wakes the runtime at once so that it keeps the whole period.
// Without timing queries, or before the first measurement, the cost counts
// as one hour: the runtime is then always woken at once. Uncapped frames are
// never made to wait.
//
// Threads: the main thread only. The renderer brings the display's signal to
// the main thread (a posted closure) before asking for the held frame.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "weft/internal/scene/atlas.h"

namespace weft::gpu {

// The period assumed when the display reports none (60 Hz).
inline constexpr int64_t kAssumedRefreshPeriod = 16'666'666;
// The cost of a frame that was not measured: one hour, dearer than any period.
inline constexpr int64_t kUnmeasuredFrameCost = 3'600'000'000'000;

// What to do with a frame that was just drawn.
enum class presentStep {
  now,     // present it with its own damage
  hold,    // hold it and start waiting for the display
  merged,  // it replaced the held frame; the wait already runs
};

// How the frame runtime is woken after a present.
enum class wakeRule {
  atOnce,
  afterComposition,
};

// The damage to present: rectangles in target pixels, none when `full`.
struct presentDamage {
  std::vector<scene::IRect> rects;
  bool full = false;
};

struct displayState {
  bool previousOnScreen = false;  // the display has not taken the last present
  bool canHold = false;           // a held present can be posted; frames are paced
};

struct frameTiming {
  bool queries = false;         // the timing queries exist
  std::optional<int64_t> cost;  // the latest measured cost, ns
  int64_t period = 0;           // the refresh period, ns; ≤ 0 = unknown
  bool uncapped = false;        // frames are rendered back to back
};

// The rule alone: cost below three quarters of the period (the assumed one
// when `period` ≤ 0) waits for the composition.
wakeRule WakeAfterPresent(int64_t cost, int64_t period);

class presentPacing {
 public:
  // A frame with `damage` (whole target when `full`) was drawn.
  presentStep Drawn(displayState display, std::span<const scene::IRect> damage, bool full);
  // The display can take a frame: the held one, to present now. None when
  // nothing is held (released, or taken already).
  std::optional<presentDamage> TakeHeld();
  bool Holding() const { return holding_; }
  // A frame was presented (at once or after being held): how to wake the
  // runtime. Remembered for Describe.
  wakeRule Presented(const frameTiming& t);
  // Drops the held frame; nothing is presented after this.
  void Release();
  // The last frame's pacing for frame statistics, e.g. "held, then
  // presented; cost 1.25 ms of a 16.67 ms refresh, next frame after the
  // composition". Empty before the first frame.
  std::string Describe() const;

 private:
  bool holding_ = false;
  presentDamage held_;
  // What Describe reports.
  bool drawn_ = false;
  bool lastHeld_ = false;
  bool presented_ = false;
  frameTiming lastTiming_;
  wakeRule lastRule_ = wakeRule::atOnce;
};

}  // namespace weft::gpu
