#include "weft/main_loop.h"

#include <condition_variable>
#include <memory>

#include "weft/app.h"
#include "weft/internal/app/app_internals.h"

namespace weft {

void MainLoop::setSignal(std::function<void()> signal) {
  std::lock_guard lock(mu_);
  signal_ = std::move(signal);
}

bool MainLoop::post(Closure fn) {
  std::function<void()> signal;
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    queue_.push_back(std::move(fn));
    if (queue_.size() != 1) return true;
    signal = signal_;
  }
  if (signal) signal();
  return true;
}

void MainLoop::drain() {
  for (;;) {
    Closure fn;
    bool more;
    std::function<void()> signal;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
      more = !queue_.empty();
      signal = signal_;
    }
    // A closure may run a nested loop (a modal dialog, a waiting Step); the
    // outstanding signal lets that loop keep draining the rest.
    if (more && signal) signal();
    if (fn) fn();
  }
}

void MainLoop::shutdown() {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) {
        closed_ = true;
        return;
      }
    }
    drain();
  }
}

bool MainLoop::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void MainLoop::reset() {
  std::lock_guard lock(mu_);
  queue_.clear();
  closed_ = false;
}

namespace {

// Completion of one onMain call; shared so the waiter and a wrapper that
// runs late never touch freed memory.
struct completion {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;

  void finish() {
    {
      std::lock_guard lock(mu);
      done = true;
    }
    cv.notify_all();
  }
};

// Signals completion however the closure leaves.
struct finishOnExit {
  std::shared_ptr<completion> c;
  ~finishOnExit() { c->finish(); }
};

}  // namespace

void onMain(std::function<void()> fn) {
  if (appInternals::backend().IsMainThread()) {
    fn();
    return;
  }
  auto c = std::make_shared<completion>();
  bool posted = mainLoop.post([c, &fn] {
    finishOnExit guard{c};
    fn();
  });
  if (!posted) return;
  std::unique_lock lock(c->mu);
  c->cv.wait(lock, [&] { return c->done; });
}

}  // namespace weft
