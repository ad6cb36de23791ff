#include "weft/internal/raster/pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace weft::raster {
namespace {

// One RunBands call. Helpers hold it through a shared pointer, so a helper
// that starts late outlives the call safely.
struct Job {
  std::function<void(int, int)> fn;
  int bands = 0;
  std::atomic<int> next{0};
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;

  void work(int who) {
    for (int b; (b = next.fetch_add(1)) < bands;) {
      fn(who, b);
      std::lock_guard l(mu);
      if (++done == bands) cv.notify_all();
    }
  }
};

// A hand-off queue of tasks for the helper threads. Locks are leaves: no
// task runs under them.
class Pool {
 public:
  void Run(int participants, int bands, const std::function<void(int, int)>& fn) {
    const int helpers = std::clamp(std::min(participants, bands) - 1, 0, kMaxWorkers - 1);
    if (helpers == 0) {
      for (int b = 0; b < bands; b++) fn(0, b);
      return;
    }
    ensure(helpers);
    auto job = std::make_shared<Job>();
    job->fn = fn;
    job->bands = bands;
    {
      std::lock_guard lock(mu_);
      for (int i = 1; i <= helpers; i++) tasks_.push_back([job, i] { job->work(i); });
    }
    cv_.notify_all();
    job->work(0);
    std::unique_lock l(job->mu);
    job->cv.wait(l, [&] { return job->done == job->bands; });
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

void RunBands(int participants, int bands, const std::function<void(int, int)>& fn) {
  pool().Run(participants, bands, fn);
}

int Processors() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(int(n == 0 ? 1 : n), 1, kMaxWorkers);
}

}  // namespace weft::raster
