// Cancellation and deadlines for work that runs child processes or network
// requests. A Context is a cheap handle; children see their parents'
// cancellation and the earliest deadline on their chain.
#pragma once

#include <chrono>
#include <memory>

#include "base/error.h"

namespace base {

// Sentinels returned by Context::Err().
const Error& Canceled();          // "context canceled"
const Error& DeadlineExceeded();  // "context deadline exceeded"

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never canceled and has no deadline.
  static Context Background();
  // A child that can be canceled with Cancel().
  static Context WithCancel(const Context& parent);
  // A child that is also done at `deadline` (or earlier if the parent is).
  static Context WithDeadline(const Context& parent, Clock::time_point deadline);
  static Context WithTimeout(const Context& parent, Clock::duration timeout);

  // Cancels this context and its children. Idempotent; Background ignores it.
  void Cancel() const;
  // Null while running; Canceled() or DeadlineExceeded() once done.
  Error Err() const;
  bool Done() const { return !Err().IsNull(); }
  // The effective deadline, or time_point::max() when there is none.
  Clock::time_point Deadline() const;
  // Waits up to `d`; returns early with Err() when the context ends meanwhile.
  Error WaitFor(Clock::duration d) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

}  // namespace base
