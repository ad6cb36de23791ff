/*
 * Each present starts one background wait, which starts at most one AwaitRefresh call and waits up
 * to two periods for it. It then pads the wait to half a period and posts refreshed, which clears
 * waiting_ and runs any wake kept by Ready. mu_ guards the flags the background tasks share.
 */
#include "weft/ui/refresh_waiter.h"

#include <chrono>
#include <thread>

namespace weft::ui {

refreshWaiter::refreshWaiter(platform::RefreshSurface* surface, gpu::PostFn post, Duration period,
                             SpawnFn spawn)
    : surface_(surface),
      post_(std::move(post)),
      period_(period > 0 ? period : 16'666'666),
      spawn_(std::move(spawn)) {}

void refreshWaiter::presented() {
  if (waiting_) return;
  waiting_ = true;
  spawn_([self = shared_from_this()] { self->wait(); });
}

bool refreshWaiter::Ready(std::function<void()> wake) {
  if (!waiting_) return true;
  wake_ = std::move(wake);
  return false;
}

void refreshWaiter::stop() {
  std::unique_lock<std::mutex> lock(mu_);
  stopped_ = true;
  cv_.notify_all();
  // Blocks until inCall_ drops to zero, so the surface can go away once this returns.
  cv_.wait(lock, [&] { return inCall_ == 0; });
}

void refreshWaiter::wait() {
  const auto began = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(mu_);
    // One AwaitRefresh at a time: a call that outlived the last wait's timer
    // serves this wait too.
    if (!outstanding_ && !stopped_) {
      outstanding_ = true;
      flush_ = false;
      spawn_([self = shared_from_this()] { self->awaitFlush(); });
    }
    // The timeout ends the wait after two periods even if the display never reports a refresh.
    cv_.wait_for(lock, std::chrono::nanoseconds(2 * period_), [&] { return flush_ || stopped_; });
    flush_ = false;
  }
  const auto half = std::chrono::nanoseconds(period_ / 2);
  const auto spent = std::chrono::steady_clock::now() - began;
  // Sleeping out the rest keeps each paced frame at least half a period after the present.
  if (spent < half) std::this_thread::sleep_for(half - spent);
  post_([self = shared_from_this()] { self->refreshed(); });
}

void refreshWaiter::awaitFlush() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopped_) {
      // Clearing outstanding_ here lets later waits see that no call is running.
      outstanding_ = false;
      return;
    }
    ++inCall_;
  }
  surface_->AwaitRefresh();
  std::lock_guard<std::mutex> lock(mu_);
  --inCall_;
  outstanding_ = false;
  flush_ = true;
  cv_.notify_all();
}

void refreshWaiter::refreshed() {
  waiting_ = false;
  if (wake_) {
    // wake_ is emptied before the call so that wake may call Ready and store a new one.
    auto wake = std::move(wake_);
    wake_ = nullptr;
    wake();
  }
}

}  // namespace weft::ui
