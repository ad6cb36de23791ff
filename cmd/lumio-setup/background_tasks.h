// The controller's background tasks: one thread per started operation,
// joined when finished and all waited for before the controller goes away.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace lumio::setup {

class backgroundTasks {
 public:
  backgroundTasks() = default;
  backgroundTasks(const backgroundTasks&) = delete;
  backgroundTasks& operator=(const backgroundTasks&) = delete;
  ~backgroundTasks() { wait(); }

  // Runs fn on a new thread; threads of tasks that already ended are joined.
  void start(std::function<void()> fn);
  // Blocks until every started task has ended.
  void wait();

 private:
  struct task {
    std::thread thread;
    bool done = false;
  };
  void reapLocked(std::unique_lock<std::mutex>& lock, bool all);

  std::mutex mu_;
  std::condition_variable cv_;
  std::list<task> tasks_;
};

}  // namespace lumio::setup
