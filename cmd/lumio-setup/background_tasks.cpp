#include "cmd/lumio-setup/background_tasks.h"

#include <utility>
#include <vector>

namespace lumio::setup {

void backgroundTasks::start(std::function<void()> fn) {
  std::unique_lock lock(mu_);
  reapLocked(lock, false);
  auto it = tasks_.emplace(tasks_.end());
  it->thread = std::thread([this, it, fn = std::move(fn)] {
    fn();
    std::lock_guard l(mu_);
    it->done = true;
    cv_.notify_all();
  });
}

void backgroundTasks::wait() {
  std::unique_lock lock(mu_);
  reapLocked(lock, true);
}

void backgroundTasks::reapLocked(std::unique_lock<std::mutex>& lock, bool all) {
  if (all)
    cv_.wait(lock, [this] {
      for (const task& t : tasks_)
        if (!t.done) return false;
      return true;
    });
  // Finished threads only have their last unlock left to run; join them
  // outside the lock so that unlock can happen.
  std::vector<std::thread> finished;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->done) {
      finished.push_back(std::move(it->thread));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  lock.unlock();
  for (std::thread& t : finished) t.join();
  lock.lock();
}

}  // namespace lumio::setup
