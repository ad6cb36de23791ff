// A cancellable one-shot timer on its own thread. Its callback runs on that
// thread, so callbacks only post work to the main loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace weft {

class OneShotTimer {
 public:
  OneShotTimer() = default;
  ~OneShotTimer() { Stop(); }
  OneShotTimer(const OneShotTimer&) = delete;
  OneShotTimer& operator=(const OneShotTimer&) = delete;

  // Replaces any armed timer.
  void Start(std::chrono::milliseconds delay, std::function<void()> fn);
  // Cancels the timer and waits for its thread; a callback already running
  // finishes first. Must not be called from the callback.
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::jthread thread_;
};

}  // namespace weft
