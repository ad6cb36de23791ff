// The application: the one object that owns the main thread, its message
// loop, readiness and the quit sequence. Everything the operating system does
// is reached through a platform::Backend.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/listeners.h"
#include "weft/main_loop.h"
#include "weft/timer.h"

namespace weft {

namespace platform {
class Backend;
}

class Window;
struct asyncCall;
struct appInternals;

// Delivered to asynchronous platform calls (dialogs) that were pending when
// the application quit, and returned by calls made after it.
const base::Error& ErrLoopStopped();

class Application {
 public:
  explicit Application(std::unique_ptr<platform::Backend> backend);
  ~Application();

  // Runs fn once the application is ready: queued before readiness, posted
  // to the main loop after it (never run synchronously). Any thread.
  void WhenReady(std::function<void()> fn);
  // Runs the application on the main thread until it quits.
  base::Status Run();
  bool IsReady() const;
  // Starts the quit sequence on the main loop and returns at once.
  void Quit();
  // The name set with SetName, else the executable's product name, else its
  // base name without ".exe", else "Weft".
  std::string Name() const;
  void SetName(std::string name);

  listeners<void()> onReady;
  listeners<void()> onWindowAllClosed;
  listeners<void(QuitEvent&)> onBeforeQuit;
  listeners<void(QuitEvent&)> onWillQuit;
  listeners<void()> onQuitCanceled;
  listeners<void()> onQuit;
  listeners<void(Window&)> onWindowCreated;

 private:
  // The framework's own code reaches the members below through
  // appInternals (weft/internal/app/app_internals.h).
  friend struct appInternals;
  // Receives the backend's callbacks (platform::AppHandler) and forwards
  // them to the members of the same names.
  class handler;

  platform::Backend& backend() { return *backend_; }
  bool initialized() const;
  // Main thread only.
  bool quitting() const { return quitting_; }
  // Stops the program when called on the main thread before Run initialised
  // the backend ("weft: <op><suffix>"); other threads wait for readiness.
  void requireBackend(std::string_view op, std::string_view suffix);
  // Stops the program on the main thread before readiness; elsewhere waits.
  void requireReady(std::string_view op, std::string_view suffix);
  // Blocks the calling (non-main) thread until the application is ready.
  void waitReady();
  // Called by the window code when the last window has gone.
  void lastWindowClosed();
  // Pending asynchronous platform calls fail with "weft: the event loop has
  // stopped" when the application quits.
  void addPending(const std::shared_ptr<asyncCall>& call);
  void removePending(const std::shared_ptr<asyncCall>& call);
  // Waits for an asynchronous call: pumps the loop on the main thread.
  void await(asyncCall& call);
  // A hook run inside Run once the backend is initialised (locale tracking,
  // catalog texts).
  void setStartupHook(std::function<void()> hook);

  // Tests.
  // A fresh application on `backend`: all state, windows and the main-loop
  // queue are reset.
  void ResetForTesting(std::unique_ptr<platform::Backend> backend);
  void setExitForTesting(std::function<void(int)> exitFn);
  void setForcedStopDelayForTesting(std::chrono::milliseconds d);
  bool stoppingForTesting() const { return stopping_; }
  bool endedForTesting() const { return ended_; }

  // The backend's callbacks (main thread).
  void Ready();
  void Dispatch();
  void Terminating();
  void ThemeChanged();
  void LocaleChanged();
  void DisplaysChanged();
  // Fired when fonts were installed or removed (main thread).
  listeners<void()> fontsChanged_;

  void quitSequence();
  bool prepareQuit();
  void stopLoop();
  void finish();
  void failPending();
  void flushClipboard();
  void resetState();

  std::unique_ptr<platform::Backend> backend_;
  std::unique_ptr<handler> handler_;

  mutable std::mutex mu_;
  std::condition_variable readyCv_;
  std::string name_;
  bool running_ = false;
  bool ready_ = false;
  bool initialized_ = false;
  std::vector<std::function<void()>> whenReady_;
  std::function<void()> startupHook_;
  std::set<std::shared_ptr<asyncCall>> pending_;
  std::function<void(int)> exit_;
  std::chrono::milliseconds forcedStopDelay_{3000};
  bool loopEnded_ = false;

  // Main thread only.
  bool quitting_ = false, stopping_ = false, ended_ = false, relaunch_ = false;
  bool finished_ = false;
  OneShotTimer forcedStop_;
};

extern Application& App;

}  // namespace weft
