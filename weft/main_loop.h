// The main-loop queue: how any thread hands work to the main thread. Posting
// wakes the platform loop (Backend::Signal) only when the queue goes from
// empty to non-empty; together with the backend's own coalescing that keeps
// at most one wake-up message outstanding however much is posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace weft {

class MainLoop {
 public:
  using Closure = std::function<void()>;

  // `signal` asks the platform for one drain on the main thread.
  void setSignal(std::function<void()> signal);

  // Appends fn; false (fn dropped) once the loop has shut down.
  bool post(Closure fn);
  // Runs queued closures one at a time, never holding the lock while one
  // runs, so closures may post more.
  void drain();
  // Drains until empty, then closes the queue for good.
  void shutdown();

  bool closed() const;
  // Reopens an empty queue (tests only).
  void reset();

 private:
  mutable std::mutex mu_;
  std::deque<Closure> queue_;
  bool closed_ = false;
  std::function<void()> signal_;
};

extern MainLoop mainLoop;

// Runs fn on the main thread: inline when called there, otherwise blocks
// until it has run. After shutdown it returns without running fn.
void onMain(std::function<void()> fn);

// onMain with a result; a default value when fn could not run.
template <typename T, typename F>
T onMainValue(F&& fn) {
  T result{};
  onMain([&] { result = fn(); });
  return result;
}

}  // namespace weft
