#include "weft/timer.h"

#include <stop_token>

namespace weft {

void OneShotTimer::Start(std::chrono::milliseconds delay, std::function<void()> fn) {
  Stop();
  thread_ = std::jthread([this, delay, fn = std::move(fn)](std::stop_token stop) {
    {
      std::unique_lock lock(mu_);
      // Wakes early only when stopped; the predicate never ends the wait.
      cv_.wait_for(lock, stop, delay, [] { return false; });
      if (stop.stop_requested()) return;
    }
    fn();
  });
}

void OneShotTimer::Stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

}  // namespace weft
