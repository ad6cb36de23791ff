// Ordered callback lists. Firing works on a snapshot taken under the lock, so
// callbacks may add or remove listeners (or fire other lists) freely; such
// changes take effect from the next fire.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace weft {

// Deletes the listener it was made for; calling it again does nothing.
using remover = std::function<void()>;

template <typename Sig>
class listeners;

template <typename... Args>
class listeners<void(Args...)> {
 public:
  using Fn = std::function<void(Args...)>;

  listeners() : state_(std::make_shared<State>()) {}
  listeners(const listeners&) = delete;
  listeners& operator=(const listeners&) = delete;

  remover add(Fn fn, bool once = false) {
    uint64_t id;
    {
      std::lock_guard lock(state_->mu);
      id = ++state_->next;
      state_->entries.push_back(Entry{id, once, std::move(fn)});
    }
    // The remover holds the list weakly: a remover kept past its list's
    // life (a window that is gone) is harmless.
    std::weak_ptr<State> weak = state_;
    return [weak, id] {
      if (auto s = weak.lock()) remove(*s, id);
    };
  }

  // Calls every listener present when the fire starts, in order; `once`
  // entries are dropped in the same step as the snapshot.
  void fire(Args... args) {
    std::vector<Fn> snapshot;
    {
      std::lock_guard lock(state_->mu);
      snapshot.reserve(state_->entries.size());
      std::vector<Entry> kept;
      kept.reserve(state_->entries.size());
      for (auto& e : state_->entries) {
        snapshot.push_back(e.fn);
        if (!e.once) kept.push_back(std::move(e));
      }
      state_->entries = std::move(kept);
    }
    for (auto& fn : snapshot) fn(args...);
  }

  size_t len() const {
    std::lock_guard lock(state_->mu);
    return state_->entries.size();
  }

  void clear() {
    std::lock_guard lock(state_->mu);
    state_->entries.clear();
  }

 private:
  struct Entry {
    uint64_t id;
    bool once;
    Fn fn;
  };
  struct State {
    mutable std::mutex mu;
    uint64_t next = 0;
    std::vector<Entry> entries;
  };

  static void remove(State& s, uint64_t id) {
    std::lock_guard lock(s.mu);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
      if (it->id == id) {
        s.entries.erase(it);
        return;
      }
    }
  }

  std::shared_ptr<State> state_;
};

// An event a listener may cancel. Listeners all run; the firer reads the
// answer afterwards.
class Preventable {
 public:
  void PreventDefault() { prevented_ = true; }
  bool DefaultPrevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

// Fired before and while the application quits.
struct QuitEvent : Preventable {
  // The user logs off or the system shuts down; the quit cannot be refused.
  bool SessionEnding = false;
};

}  // namespace weft
