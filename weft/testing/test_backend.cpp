/*
 * Implements the test backend's simulated message queue and its fake windows. push appends a
 * message under mu_ and wakes waiters, counting queued dispatch messages in outstanding_ and
 * raising maxOutstanding to the highest count seen. Run and Step pop messages and pass them to
 * handle, which calls into the AppHandler. Signal coalesces dispatches through signaled_, and Post
 * batches functions in posted_ that a queued call drains. NewWindow adds each window to the
 * backend's windows list, and each window's destructor removes it again.
 */
#include "weft/testing/test_backend.h"

namespace weft::platform {

TestWindow::TestWindow(TestBackend* b, const WindowOptions& o, WindowHandler* h)
    : backend(b), options(o), handler(h), background(o.Background) {
  if (o.HasSurface) surface = std::make_unique<TestSurface>();
}

TestWindow::~TestWindow() { std::erase(backend->windows, this); }

TitleBar TestWindow::GetTitleBar() {
  // A zero title bar is returned unless the title bar is hidden, the caption buttons are shown and
  // the window is not full screen.
  if (!options.HiddenTitleBar() || options.HideWindowButtons || fullScreen) return {};
  int h = options.TitleBarHeight > 0 ? options.TitleBarHeight : 32;
  // Each button is 46 DIPs wide. Example: TitleBarHeight 0 with Maximizable set gives {32, 0, 138,
  // 32}.
  int buttons = (options.Minimizable || options.Maximizable) ? 3 : 1;
  return {h, 0, 46 * buttons, h};
}

void TestWindow::Close() {
  // The closed flag makes Close idempotent, so handler->Closed runs once per window even when both
  // Exiting and the framework close it.
  if (closed) return;
  closed = true;
  visible = false;
  ++backend->windowsClosed;
  handler->Closed();
}

void TestWindow::UserClose() {
  if (closed) return;
  // If the handler declines, the window stays open and visible.
  if (handler->ShouldClose()) Close();
}

TestBackend::TestBackend() : main_(std::this_thread::get_id()) {
  dialog = [this](Window*, const OpenDialogOptions&, OpenDialogCallback done) {
    // By default the dialog answers with an empty selection and a null error from a later queued
    // call, never from inside ShowOpenDialog.
    SendToMain([done] { done({}, base::Error()); });
  };
}

base::Status TestBackend::Init(AppHandler* handler, const InitOptions& options) {
  // When initError is set, Init fails before recording anything, so initialized stays false and
  // handler_ stays null.
  if (!initError.IsNull()) return base::Fail(initError);
  handler_ = handler;
  initName = options.Name;
  initialized = true;
  return {};
}

void TestBackend::push(Msg m) {
  {
    std::lock_guard lock(mu_);
    if (m.kind == Kind::kDispatch) {
      ++outstanding_;
      int seen = maxOutstanding.load();
      // A failed exchange reloads seen, and the loop stops once the stored maximum is at least
      // outstanding_.
      while (outstanding_ > seen && !maxOutstanding.compare_exchange_weak(seen, outstanding_)) {
      }
    }
    queue_.push_back(std::move(m));
  }
  cv_.notify_all();
}

void TestBackend::handle(Msg& m) {
  switch (m.kind) {
    case Kind::kDispatch:
      // The flag is cleared before dispatching, as on Win32, so a post made
      // while draining asks for another dispatch.
      signaled_.store(false);
      ++dispatchMessages;
      handler_->Dispatch();
      break;
    // Wake only ends the wait in Run or Step; the message itself does nothing.
    case Kind::kWake:
      break;
    case Kind::kReady:
      handler_->Ready();
      break;
    case Kind::kCall:
      m.fn();
      break;
    case Kind::kQuit:
      break;
  }
}

base::Status TestBackend::Run() {
  // Ready is queued behind anything pushed before Run, so AppHandler::Ready runs from within the
  // loop.
  push({Kind::kReady, nullptr});
  for (;;) {
    Msg m;
    {
      std::unique_lock lock(mu_);
      // There is no timeout: Run returns only once a quit message is dequeued.
      cv_.wait(lock, [&] { return !queue_.empty(); });
      m = std::move(queue_.front());
      queue_.pop_front();
      if (m.kind == Kind::kDispatch) --outstanding_;
    }
    // Messages queued after the quit stay in the queue.
    if (m.kind == Kind::kQuit) return {};
    handle(m);
  }
}

void TestBackend::Quit() {
  ++quits;
  // quits counts every call, including ignored ones; while ignoreQuit is set, only EndLoop ends
  // Run.
  if (!ignoreQuit) push({Kind::kQuit, nullptr});
}

void TestBackend::EndLoop() { push({Kind::kQuit, nullptr}); }

void TestBackend::Signal() {
  bool expected = false;
  // Example: three Signals before the loop turns queue one dispatch message. A Signal during
  // Dispatch queues another, because handle has already cleared the flag.
  if (signaled_.compare_exchange_strong(expected, true)) push({Kind::kDispatch, nullptr});
}

void TestBackend::Step() {
  ++steps;
  {
    std::unique_lock lock(mu_);
    // Waits up to stepTimeout for a first message, then drains without waiting, including messages
    // pushed while handling.
    cv_.wait_for(lock, stepTimeout, [&] { return !queue_.empty(); });
  }
  for (;;) {
    Msg m;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return;
      m = std::move(queue_.front());
      queue_.pop_front();
      if (m.kind == Kind::kDispatch) --outstanding_;
    }
    if (m.kind == Kind::kQuit) {
      // Hand the quit back so the outer loop still ends.
      push({Kind::kQuit, nullptr});
      return;
    }
    handle(m);
  }
}

void TestBackend::Wake() { push({Kind::kWake, nullptr}); }

void TestBackend::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(postMu_);
    posted_.push_back(std::move(fn));
  }
  // The call swaps out the whole batch, so with two posts the first call runs both functions and
  // the second finds nothing.
  push({Kind::kCall, [this] {
          std::vector<std::function<void()>> fns;
          {
            std::lock_guard lock(postMu_);
            fns.swap(posted_);
          }
          for (auto& f : fns) f();
        }});
}

void TestBackend::SendToMain(std::function<void()> fn) { push({Kind::kCall, std::move(fn)}); }

void TestBackend::SimulateThemeChange() {
  SendToMain([this] { handler_->ThemeChanged(); });
}

void TestBackend::SimulateLocaleChange() {
  SendToMain([this] { handler_->LocaleChanged(); });
}

void TestBackend::SimulateSessionEnd() {
  SendToMain([this] { handler_->Terminating(); });
}

void TestBackend::Exiting() {
  exiting = true;
  // Iterates a copy because handler->Closed may destroy a window, and its destructor erases it
  // from windows.
  auto open = windows;
  for (auto* w : open) w->Close();
}

base::Status TestBackend::OpenURL(const std::string& url) {
  // The URL is recorded even when openURLError makes the call fail.
  if (IsMainThread()) openedOnMain = true;
  {
    std::lock_guard lock(openedMu);
    openedURLs.push_back(url);
  }
  if (!openURLError.IsNull()) return base::Fail(openURLError);
  return {};
}

base::Result<std::unique_ptr<Window>> TestBackend::NewWindow(const WindowOptions& options,
                                                             WindowHandler* handler) {
  auto w = std::make_unique<TestWindow>(this, options, handler);
  // The list keeps a raw pointer; the caller owns the window.
  windows.push_back(w.get());
  ++windowsMade;
  return std::unique_ptr<Window>(std::move(w));
}

bool TestBackend::theme::IsDark() {
  // The source "dark" or "light" overrides; any other value follows the dark flag.
  if (b_->source == "dark") return true;
  if (b_->source == "light") return false;
  return b_->dark.load();
}

void TestBackend::dialogs::ShowOpenDialog(Window* owner, const OpenDialogOptions& o,
                                          OpenDialogCallback done) {
  b_->dialogTitles.push_back(o.Title);
  b_->dialog(owner, o, std::move(done));
}

}  // namespace weft::platform
