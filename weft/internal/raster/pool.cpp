#include "weft/internal/raster/pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
  int helped = 0;  // bands done by helpers

  void work(int who) {
    for (int b; (b = next.fetch_add(1)) < bands;) {
      fn(who, b);
      std::lock_guard l(mu);
      if (who != 0) ++helped;
      if (++done == bands) cv.notify_all();
    }
  }
};

// Whether helpers get a processor when they are woken. On a busy machine a
// helper may start late or lose its processor in the middle of a band, and
// the caller then waits for it, longer than drawing everything itself would
// take. After a run in which helpers did nothing or made the caller wait for
// more than a quarter of its own drawing time, runs are done by the caller
// alone for a while (8 runs, doubling up to 128 while the machine stays busy),
// then helpers are tried again.
class loadGate {
 public:
  bool inlineNow() {
    std::lock_guard l(mu_);
    if (skip_ == 0) return false;
    --skip_;
    return true;
  }
  void record(std::chrono::nanoseconds work, std::chrono::nanoseconds wait, int helped) {
    std::lock_guard l(mu_);
    if (helped == 0 || wait * 4 > work) {
      skip_ = backoff_;
      backoff_ = std::min(backoff_ * 2, kMaxBackoff);
    } else {
      backoff_ = kMinBackoff;
    }
  }

 private:
  static constexpr int kMinBackoff = 8, kMaxBackoff = 128;
  std::mutex mu_;
  int skip_ = 0;
  int backoff_ = kMinBackoff;
};

// A hand-off queue of tasks for the helper threads. Locks are leaves: no
// task runs under them.
class Pool {
 public:
  void Run(int participants, int bands, const std::function<void(int, int)>& fn) {
    const int helpers = std::clamp(std::min(participants, bands) - 1, 0, kMaxWorkers - 1);
    if (helpers == 0 || gate_.inlineNow()) {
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
    const auto t0 = std::chrono::steady_clock::now();
    job->work(0);
    const auto t1 = std::chrono::steady_clock::now();
    int helped;
    {
      std::unique_lock l(job->mu);
      job->cv.wait(l, [&] { return job->done == job->bands; });
      helped = job->helped;
    }
    gate_.record(t1 - t0, std::chrono::steady_clock::now() - t1, helped);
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

  loadGate gate_;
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
