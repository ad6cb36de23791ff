#include "weft/internal/raster/pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace weft::raster {
namespace {

// A hand-off queue: RunParallel posts one task per helper and waits for a
// count of completions. Locks are leaves: no task runs under them.
class Pool {
 public:
  void Run(int participants, const std::function<void(int)>& job) {
    const int helpers = std::clamp(participants - 1, 0, kMaxWorkers - 1);
    if (helpers == 0) {
      job(0);
      return;
    }
    ensure(helpers);
    struct Wait {
      std::mutex mu;
      std::condition_variable cv;
      int left = 0;
    } wait;
    wait.left = helpers;
    {
      std::lock_guard lock(mu_);
      for (int i = 1; i <= helpers; i++) {
        tasks_.push_back([&job, &wait, i] {
          job(i);
          std::lock_guard l(wait.mu);
          if (--wait.left == 0) wait.cv.notify_one();
        });
      }
    }
    cv_.notify_all();
    job(0);
    std::unique_lock l(wait.mu);
    wait.cv.wait(l, [&] { return wait.left == 0; });
  }

 private:
  void ensure(int helpers) {
    std::lock_guard lock(start_mu_);
    while (int(threads_.size()) < helpers) {
      threads_.emplace_back([this] { loop(); });
      threads_.back().detach();  // lives for the rest of the process
    }
  }

  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::mutex start_mu_;  // guards starting threads
  std::vector<std::jthread> threads_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: its threads outlive main
  return *p;
}

}  // namespace

void RunParallel(int participants, const std::function<void(int)>& job) {
  pool().Run(participants, job);
}

int Processors() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(int(n == 0 ? 1 : n), 1, kMaxWorkers);
}

}  // namespace weft::raster
