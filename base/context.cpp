/*
 * Contexts form a tree of shared State nodes: a child holds its parent's State strongly, the
 * parent keeps only weak pointers to its children, and a handle with no State is Background.
 * Cancel runs down the tree and wakes the waiters on each node's condition variable. A child
 * copies its parent's deadline when it is made, and WithDeadline can only make it earlier. Err and
 * WaitFor check the deadline against the steady clock at the moment they run.
 */
#include "base/context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace base {

const Error& Canceled() {
  static const Error e = Error::New("context canceled");
  return e;
}
const Error& DeadlineExceeded() {
  static const Error e = Error::New("context deadline exceeded");
  return e;
}

struct Context::State {
  std::shared_ptr<State> parent;
  Clock::time_point deadline = Clock::time_point::max();
  std::mutex mu;
  std::condition_variable cv;
  bool canceled = false;
  std::vector<std::weak_ptr<State>> children;

  // Children are taken out under the lock and canceled after it is released, so only one node's
  // mutex is held at a time; the early return on canceled makes repeat calls cheap and idempotent.
  void CancelTree() {
    std::vector<std::weak_ptr<State>> kids;
    {
      std::lock_guard lock(mu);
      if (canceled) return;
      canceled = true;
      kids.swap(children);
    }
    cv.notify_all();
    for (auto& w : kids) {
      if (auto k = w.lock()) k->CancelTree();
    }
  }
};

Context Context::Background() { return Context(nullptr); }

Context Context::WithCancel(const Context& parent) {
  auto s = std::make_shared<State>();
  s->parent = parent.s_;
  if (parent.s_) {
    s->deadline = parent.s_->deadline;
    bool parent_canceled;
    {
      std::lock_guard lock(parent.s_->mu);
      parent_canceled = parent.s_->canceled;
      if (!parent_canceled) {
        // Drop expired children so long-lived parents do not accumulate them.
        auto& kids = parent.s_->children;
        kids.erase(std::remove_if(kids.begin(), kids.end(),
                                  [](const std::weak_ptr<State>& w) { return w.expired(); }),
                   kids.end());
        kids.push_back(s);
      }
    }
    // A canceled parent does not register the child, so the child is marked canceled here; s is
    // not shared with anyone yet, so no lock is needed.
    if (parent_canceled) s->canceled = true;
  }
  return Context(std::move(s));
}

Context Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  Context c = WithCancel(parent);
  c.s_->deadline = std::min(c.s_->deadline, deadline);
  return c;
}

Context Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return WithDeadline(parent, Clock::now() + timeout);
}

void Context::Cancel() const {
  if (s_) s_->CancelTree();
}

Error Context::Err() const {
  if (!s_) return Error();
  {
    std::lock_guard lock(s_->mu);
    if (s_->canceled) return Canceled();
  }
  if (s_->deadline != Clock::time_point::max() && Clock::now() >= s_->deadline) {
    return DeadlineExceeded();
  }
  return Error();
}

Context::Clock::time_point Context::Deadline() const {
  return s_ ? s_->deadline : Clock::time_point::max();
}

Error Context::WaitFor(Clock::duration d) const {
  auto until = Clock::now() + d;
  if (!s_) {
    std::mutex m;
    std::unique_lock lock(m);
    std::condition_variable cv;
    cv.wait_until(lock, until, [] { return false; });
    return Error();
  }
  // When the deadline comes before the end of d, the wait stops there and reports
  // DeadlineExceeded; a wait that runs the full d returns null.
  bool hit_deadline = s_->deadline < until;
  auto end = std::min(until, s_->deadline);
  std::unique_lock lock(s_->mu);
  s_->cv.wait_until(lock, end, [&] { return s_->canceled; });
  if (s_->canceled) return Canceled();
  lock.unlock();
  if (hit_deadline && Clock::now() >= s_->deadline) return DeadlineExceeded();
  return Error();
}

}  // namespace base
