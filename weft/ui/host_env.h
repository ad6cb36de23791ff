// What a window content host takes from its surroundings: the clock, timers,
// background tasks, the log, the GPU renderer factory and the text system.
// Real windows use DefaultHostEnv(); tests replace each piece (a clock they
// move, timers they fire, tasks they run by hand, a log they read).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "weft/internal/gpu/renderer.h"
#include "weft/ui/time.h"

namespace weft::text {
class System;
}

namespace weft::ui {

// A restartable one-shot timer. Its callback runs on another thread, so it
// only posts work to the main thread or invalidates.
class hostTimer {
 public:
  virtual ~hostTimer() = default;
  // Replaces any armed wait.
  virtual void Start(Duration after, std::function<void()> fn) = 0;
  // Cancels the wait; a callback already running finishes first.
  virtual void Stop() = 0;
};

struct hostEnv {
  // The monotonic clock frames are timed with.
  std::function<Time()> now;
  std::function<std::unique_ptr<hostTimer>()> newTimer;
  // Runs a task on a background thread.
  std::function<void(std::function<void()>)> spawn;
  // One diagnostic line (without line break).
  std::function<void(std::string_view)> log;
  // Makes GPU renderers; empty: the factory the GPU package registered.
  gpu::Factory makeRenderer;
  // Null: the process's text system.
  text::System* text = nullptr;
  // Frames are rendered back to back (WEFT_UNCAPPED).
  bool uncapped = false;
};

// The steady clock, OneShotTimer threads, detached threads, stderr, the
// registered GPU factory, the process's text system and WEFT_UNCAPPED.
hostEnv DefaultHostEnv();

}  // namespace weft::ui
