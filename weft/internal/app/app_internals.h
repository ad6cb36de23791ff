// The application as the framework's own code sees it: the backend, the
// readiness checks, pending asynchronous calls and the test hooks. Window,
// dialog, theme and module code include this header; applications do not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/app.h"
#include "weft/internal/platform/backend.h"

namespace weft {

// The result slot of one asynchronous platform call (a dialog). The first
// delivery wins; the waiter pumps the loop (main thread) or blocks.
struct asyncCall {
  std::mutex mu;
  std::condition_variable cv;
  bool has = false;
  std::vector<std::string> paths;
  base::Error err;

  // Stores the result unless one is already there; answers whether it did.
  bool deliver(std::vector<std::string> p, base::Error e);
};

// Forwards to App's private members; the comments state their contracts.
struct appInternals {
  static platform::Backend& backend() { return App.backend(); }
  static bool initialized() { return App.initialized(); }
  // Main thread only.
  static bool quitting() { return App.quitting(); }
  // Stops the program when called on the main thread before Run initialised
  // the backend ("weft: <op><suffix>"); other threads wait for readiness.
  static void requireBackend(std::string_view op, std::string_view suffix) {
    App.requireBackend(op, suffix);
  }
  // Stops the program on the main thread before readiness; elsewhere waits.
  static void requireReady(std::string_view op, std::string_view suffix) {
    App.requireReady(op, suffix);
  }
  // Blocks the calling (non-main) thread until the application is ready.
  static void waitReady() { App.waitReady(); }
  // Called by the window code when the last window has gone.
  static void lastWindowClosed() { App.lastWindowClosed(); }
  // Pending asynchronous platform calls fail with "weft: the event loop has
  // stopped" when the application quits.
  static void addPending(const std::shared_ptr<asyncCall>& call) { App.addPending(call); }
  static void removePending(const std::shared_ptr<asyncCall>& call) { App.removePending(call); }
  // Waits for an asynchronous call: pumps the loop on the main thread.
  static void await(asyncCall& call) { App.await(call); }
  // A hook run inside Run once the backend is initialised (locale tracking,
  // catalog texts).
  static void setStartupHook(std::function<void()> hook) { App.setStartupHook(std::move(hook)); }
  // Calls fn (main thread) whenever fonts were installed or removed.
  static remover onFontsChanged(std::function<void()> fn) {
    return App.fontsChanged_.add(std::move(fn));
  }

  // Tests: a fresh application on `backend` (all state, windows and the
  // main-loop queue are reset), the process exit and the forced-stop delay
  // replaced, and the quit sequence's state observed.
  static void ResetForTesting(std::unique_ptr<platform::Backend> backend) {
    App.ResetForTesting(std::move(backend));
  }
  static void setExitForTesting(std::function<void(int)> exitFn) {
    App.setExitForTesting(std::move(exitFn));
  }
  static void setForcedStopDelayForTesting(std::chrono::milliseconds d) {
    App.setForcedStopDelayForTesting(d);
  }
  static bool stoppingForTesting() { return App.stoppingForTesting(); }
  static bool endedForTesting() { return App.endedForTesting(); }
};

// Fallback chain of Application::Name, separated for tests.
std::string appNameFrom(std::string_view set, std::string_view product, bool haveExe,
                        std::string_view exeBase);

}  // namespace weft
