// Paces CPU-presented frames to the display: after a present, the next paced
// frame waits until the display has refreshed, at least half a refresh
// period and at most two periods after the present.
//
// Threads: presented(), Ready() and stop() run on the main thread. A wait
// runs on background tasks that only post `refreshed` back (through the
// window's Post); the waiter is shared with them, so it outlives the host if
// it must. `waiting` is handed over in turn: the main thread sets it before
// starting a wait, only the posted `refreshed` clears it.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "weft/internal/gpu/renderer.h"
#include "weft/internal/platform/surface.h"
#include "weft/ui/time.h"

namespace weft::ui {

class refreshWaiter final : public gpu::displayWaiter,
                            public std::enable_shared_from_this<refreshWaiter> {
 public:
  using SpawnFn = std::function<void(std::function<void()>)>;

  // `period` ≤ 0 counts as 60 Hz.
  refreshWaiter(platform::RefreshSurface* surface, gpu::PostFn post, Duration period,
                SpawnFn spawn);

  // A frame was presented: start waiting for the display unless a wait is
  // already in progress.
  void presented();
  // True when no wait is in progress; else keeps `wake` for the end of it.
  bool Ready(std::function<void()> wake) override;
  bool Paces() override { return true; }
  // The surface is going away: no AwaitRefresh starts after this returns,
  // and one in progress has returned. Waits still running end on their
  // timers and post nothing that runs.
  void stop();

  bool waiting() const { return waiting_; }
  Duration period() const { return period_; }

 private:
  void wait();        // background
  void awaitFlush();  // background: one AwaitRefresh call
  void refreshed();   // main thread

  platform::RefreshSurface* surface_;
  gpu::PostFn post_;
  Duration period_;
  SpawnFn spawn_;
  bool waiting_ = false;        // main thread
  std::function<void()> wake_;  // main thread

  std::mutex mu_;  // guards what the background tasks share
  std::condition_variable cv_;
  bool flush_ = false;        // raised when AwaitRefresh returned
  bool outstanding_ = false;  // an AwaitRefresh call is running or about to
  int inCall_ = 0;            // AwaitRefresh calls inside the surface
  bool stopped_ = false;
};

}  // namespace weft::ui
