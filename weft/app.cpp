/*
 * Runs the application lifecycle over a platform backend. Run initialises the backend on the main
 * thread and enters its loop; backend callbacks reach the Application through the nested handler,
 * and closures posted to the shared mainLoop run on each Dispatch. Readiness is kept under mu_ and
 * readyCv_, so WhenReady callbacks queue until Ready, and other threads can block until the app is
 * ready or the loop ends. Quitting asks listeners and windows in turn, any of which can cancel,
 * then stops the loop with a forced-exit timer as a backstop. finish runs once to fail pending
 * async calls, fire onQuit and shut the queue.
 */
#include "weft/app.h"

#include <cstdio>
#include <cstdlib>

#include "base/path.h"
#include "weft/dialog.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/locale_tracking.h"
#include "weft/internal/app/pacing.h"
#include "weft/internal/app/webview_state.h"
#include "weft/internal/app/window_list.h"
#include "weft/internal/platform/process.h"
#include "weft/system_theme.h"
#include "weft/webview.h"
#include "weft/window.h"

namespace weft {

// Defined together so the queue exists before the application that signals
// it (static initialisation order within one file is fixed).
MainLoop mainLoop;
// Heap-allocated and never freed, so no destructor runs for it at static teardown.
Application& App = *new Application(platform::NewDefaultBackend());

const base::Error& ErrLoopStopped() {
  // Built once on first use and shared by every call failed because the loop stopped.
  static const base::Error err = base::Error::New("weft: the event loop has stopped");
  return err;
}

namespace {

// _Exit skips atexit handlers and static destructors, so C streams are flushed first.
void exitProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

class Application::handler final : public platform::AppHandler {
 public:
  explicit handler(Application& app) : app_(app) {}
  void Ready() override { app_.Ready(); }
  void Dispatch() override { app_.Dispatch(); }
  void Terminating() override { app_.Terminating(); }
  void ThemeChanged() override { app_.ThemeChanged(); }
  void LocaleChanged() override { app_.LocaleChanged(); }
  void DisplaysChanged() override { app_.DisplaysChanged(); }
  void FontsChanged() override { app_.fontsChanged_.fire(); }

 private:
  Application& app_;
};

// Only the first delivery stores a result; later ones return false. Waiters are notified after the
// lock is released.
bool asyncCall::deliver(std::vector<std::string> p, base::Error e) {
  {
    std::lock_guard lock(mu);
    if (has) return false;
    has = true;
    paths = std::move(p);
    err = std::move(e);
  }
  cv.notify_all();
  return true;
}

Application::Application(std::unique_ptr<platform::Backend> backend)
    : backend_(std::move(backend)), handler_(std::make_unique<handler>(*this)), exit_(exitProcess) {
  // Routes the queue's signal to the backend, so a post from any thread wakes the loop.
  mainLoop.setSignal([this] { backend_->Signal(); });
}

Application::~Application() { forcedStop_.Stop(); }

// Before Ready, the closure is kept for Ready to run; afterwards it is posted to the loop instead
// of running on the caller's thread.
void Application::WhenReady(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (!ready_) {
      whenReady_.push_back(std::move(fn));
      return;
    }
  }
  mainLoop.post(std::move(fn));
}

base::Status Application::Run() {
  // Refused off the main thread and on a second call; running_ is set under the lock, so two
  // racing calls cannot both pass.
  if (!backend_->IsMainThread()) return base::Fail("weft: Run must be called from the main thread");
  {
    std::lock_guard lock(mu_);
    if (running_) return base::Fail("weft: App.Run called twice");
    running_ = true;
  }
  // Leftovers of an earlier self-update and crash logging do not apply to
  // this framework's users; nothing to start here.
  platform::InitOptions options;
  options.Name = Name();
  if (auto st = backend_->Init(handler_.get(), options); !st) return st;
  {
    std::lock_guard lock(mu_);
    initialized_ = true;
  }
  Theme.applyPendingSource();
  pacingUncapped();  // read (and complained about) at start-up
  trackLocale();
  std::function<void()> hook;
  {
    std::lock_guard lock(mu_);
    hook = startupHook_;
  }
  if (hook) hook();
  // Closures posted before Run are drained by the first dispatch.
  backend_->Signal();
  auto result = backend_->Run();
  // Reached also when the backend loop returns by itself; finish does nothing if it already ran.
  finish();
  return result;
}

bool Application::IsReady() const {
  std::lock_guard lock(mu_);
  return ready_;
}

bool Application::initialized() const {
  std::lock_guard lock(mu_);
  return initialized_;
}

void Application::Quit() {
  mainLoop.post([this] { quitSequence(); });
}

std::string Application::Name() const {
  {
    std::lock_guard lock(mu_);
    if (!name_.empty()) return name_;
  }
  auto exe = platform::ExecutablePath();
  std::string base = exe ? base::path::Base(*exe) : std::string();
  return appNameFrom({}, platform::ProductName(), exe.has_value(), base);
}

void Application::SetName(std::string name) {
  std::lock_guard lock(mu_);
  name_ = std::move(name);
}

// Takes the first available of the set name, the product name and the executable's base name
// without a trailing ".exe", so "setup.exe" gives "setup"; with no executable path the name is
// "Weft". The suffix check is case-sensitive.
std::string appNameFrom(std::string_view set, std::string_view product, bool haveExe,
                        std::string_view exeBase) {
  if (!set.empty()) return std::string(set);
  if (!product.empty()) return std::string(product);
  if (!haveExe) return "Weft";
  if (exeBase.size() >= 4 && exeBase.substr(exeBase.size() - 4) == ".exe") {
    exeBase.remove_suffix(4);
  }
  return std::string(exeBase);
}

// On the main thread an unmet condition panics at once; other threads block in waitReady until the
// app is ready or the loop ends. requireReady below differs only in checking ready_ rather than
// initialized_.
void Application::requireBackend(std::string_view op, std::string_view suffix) {
  if (backend_->IsMainThread()) {
    if (!initialized()) base::Panic("weft: " + std::string(op) + std::string(suffix));
    return;
  }
  waitReady();
}

void Application::requireReady(std::string_view op, std::string_view suffix) {
  if (backend_->IsMainThread()) {
    if (!IsReady()) base::Panic("weft: " + std::string(op) + std::string(suffix));
    return;
  }
  waitReady();
}

void Application::waitReady() {
  std::unique_lock lock(mu_);
  // An application that ends without becoming ready releases its waiters;
  // their calls then find the loop closed and do nothing.
  readyCv_.wait(lock, [this] { return ready_ || loopEnded_; });
}

// ready_ is set and the queue taken under one lock, so a racing WhenReady either lands in taken or
// sees ready_ and posts; callbacks run outside the lock.
void Application::Ready() {
  std::vector<std::function<void()>> taken;
  {
    std::lock_guard lock(mu_);
    ready_ = true;
    taken.swap(whenReady_);
  }
  readyCv_.notify_all();
  // No default application menu: the framework's menus are not built.
  onReady.fire();
  for (auto& fn : taken) fn();
}

void Application::Dispatch() { mainLoop.drain(); }

// A quit request while already stopping only asks the backend to quit again, without repeating the
// listener sequence.
void Application::quitSequence() {
  if (stopping_) {
    backend_->Quit();
    return;
  }
  if (prepareQuit()) stopLoop();
}

// Cancellation can come from onBeforeQuit, from a window refusing to close, or from onWillQuit.
// Each cancellation fires onQuitCanceled, and once quitting_ is set it is cleared again, so a
// later quit starts over. quitting_ turns a re-entrant quit during the sequence into a no-op.
bool Application::prepareQuit() {
  if (quitting_) return false;
  QuitEvent before;
  onBeforeQuit.fire(before);
  if (before.DefaultPrevented()) {
    onQuitCanceled.fire();
    return false;
  }
  quitting_ = true;
  bool prevented = false;
  // Stops at the first window that refuses; windows closed before it stay closed.
  for (auto& w : Windows()) {
    if (!closeWindow(*w)) {
      prevented = true;
      break;
    }
  }
  if (prevented) {
    quitting_ = false;
    onQuitCanceled.fire();
    return false;
  }
  QuitEvent will;
  onWillQuit.fire(will);
  if (will.DefaultPrevented()) {
    quitting_ = false;
    onQuitCanceled.fire();
    return false;
  }
  flushClipboard();
  failPending();
  return true;
}

void Application::stopLoop() {
  stopping_ = true;
  // If the loop has not ended within forcedStopDelay_, the timer posts a closure that finishes and
  // exits with code 0, unless finish already ran; the destructor stops the timer.
  forcedStop_.Start(forcedStopDelay_, [this] {
    mainLoop.post([this] {
      if (ended_) return;
      finish();
      exit_(0);
    });
  });
  backend_->Quit();
}

// Guarded by finished_, so it runs once whether reached from Run's return, Terminating or the
// forced stop. loopEnded_ is set last, which releases threads blocked in waitReady.
void Application::finish() {
  if (finished_) return;
  finished_ = true;
  ended_ = true;
  failPending();
  flushClipboard();
  // Window state is saved only for windows with a state key, which are not
  // built; nothing to save.
  onQuit.fire();
  backend_->Exiting();
  mainLoop.shutdown();
  {
    std::lock_guard lock(mu_);
    loopEnded_ = true;
  }
  readyCv_.notify_all();
}

// A session end cannot be refused: the events fire with SessionEnding set but DefaultPrevented is
// not checked, windows are terminated rather than asked, and finish runs at once. It is ignored
// when a quit is already under way.
void Application::Terminating() {
  if (quitting_ || stopping_ || ended_) return;
  quitting_ = true;
  stopping_ = true;
  QuitEvent before;
  before.SessionEnding = true;
  onBeforeQuit.fire(before);
  for (auto& w : Windows()) terminateWindow(*w);
  QuitEvent will;
  will.SessionEnding = true;
  onWillQuit.fire(will);
  flushClipboard();
  failPending();
  finish();
}

void Application::ThemeChanged() {
  Theme.invalidate();
  windowsThemeChanged();
}

void Application::LocaleChanged() {
  trackLocale();
  windowsLocaleChanged();
}

void Application::DisplaysChanged() {}

void Application::lastWindowClosed() {
  if (quitting_) return;
  // A listener on onWindowAllClosed takes over the decision; with none, closing the last window
  // quits.
  if (onWindowAllClosed.len() > 0) {
    onWindowAllClosed.fire();
    return;
  }
  mainLoop.post([this] { quitSequence(); });
}

void Application::addPending(const std::shared_ptr<asyncCall>& call) {
  std::lock_guard lock(mu_);
  pending_.insert(call);
}

void Application::removePending(const std::shared_ptr<asyncCall>& call) {
  std::lock_guard lock(mu_);
  pending_.erase(call);
}

// Swaps the set out under the lock and delivers outside it; the backend is woken only if some call
// had not yet had a result.
void Application::failPending() {
  std::set<std::shared_ptr<asyncCall>> calls;
  {
    std::lock_guard lock(mu_);
    calls.swap(pending_);
  }
  bool any = false;
  for (auto& c : calls) any |= c->deliver({}, ErrLoopStopped());
  if (any) backend_->Wake();
}

void Application::await(asyncCall& call) {
  if (backend_->IsMainThread()) {
    // Blocking here would freeze every window; pump the loop instead.
    for (;;) {
      {
        std::lock_guard lock(call.mu);
        if (call.has) return;
      }
      backend_->Step();
    }
  }
  // Other threads sleep on the call's condition variable, which deliver notifies.
  std::unique_lock lock(call.mu);
  call.cv.wait(lock, [&] { return call.has; });
}

void Application::flushClipboard() {
  if (auto* c = backend_->Clipboard()) c->Close();
}

void Application::setStartupHook(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  startupHook_ = std::move(hook);
}

// Resets the state to that of a fresh application with a new backend; the forced-stop timer is
// stopped first so it cannot fire into the reset state.
void Application::ResetForTesting(std::unique_ptr<platform::Backend> backend) {
  forcedStop_.Stop();
  resetWindowsForTesting();
  mainLoop.reset();
  for (auto* l : {&onReady, &onWindowAllClosed, &onQuitCanceled, &onQuit}) l->clear();
  onBeforeQuit.clear();
  onWillQuit.clear();
  onWindowCreated.clear();
  {
    std::lock_guard lock(mu_);
    backend_ = std::move(backend);
    name_.clear();
    running_ = ready_ = initialized_ = false;
    whenReady_.clear();
    startupHook_ = nullptr;
    pending_.clear();
    exit_ = exitProcess;
    forcedStopDelay_ = std::chrono::milliseconds(3000);
    loopEnded_ = false;
  }
  quitting_ = stopping_ = ended_ = relaunch_ = finished_ = false;
  Theme.resetForTesting();
  resetWebViewForTesting();
}

void Application::setExitForTesting(std::function<void(int)> exitFn) {
  std::lock_guard lock(mu_);
  exit_ = std::move(exitFn);
}

void Application::setForcedStopDelayForTesting(std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  forcedStopDelay_ = d;
}

}  // namespace weft
