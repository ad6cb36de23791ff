/*
 * Implements the Win32 backend around one hidden "WeftApp" window: Init registers the framework's
 * window classes and creates that window, and Run pumps messages until WM_QUIT. Other threads
 * reach the main thread only by posting private messages to the hidden window (Signal, Wake,
 * Post), which handleAppMessage turns into AppHandler calls or runs queued closures. Every
 * framework window shares Backend::WndProc, which finds its owner through the handle maps that
 * Route fills at WM_NCCREATE. The file-level `current` pointer lets that static procedure find the
 * backend, so at most one backend is active at a time.
 */
#include "weft/internal/win32/backend_windows.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cwchar>

#include "base/utf.h"
#include "weft/internal/win32/clipboard_windows.h"
#include "weft/internal/win32/composition_windows.h"
#include "weft/internal/win32/dialog_windows.h"
#include "weft/internal/win32/theme_windows.h"
#include "weft/internal/win32/window_windows.h"

namespace weft::win32 {
namespace {

// Set by the constructor and cleared by the destructor; WndProc reads it because a window
// procedure has no other way to reach the backend.
Backend* current = nullptr;

// Every class Exiting treats as the framework's own and destroys; "WeftSurface" is here although
// Init does not register it, since RegisterSurfaceClass adds it later.
constexpr const wchar_t* kFrameworkClasses[] = {L"WeftApp", L"WeftWindow", L"WeftCaption",
                                                L"WeftFlyoutShadow", L"WeftSurface"};

// FormatMessageW allocates the buffer itself, which is why its address is passed cast as the
// buffer and freed with LocalFree.
std::string win32Message(DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (n && buf) {
    out = base::WideToUtf8(std::wstring_view(buf, n));
    // System messages end in a line break (and sometimes a space), which would spoil the message
    // it is appended to.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
      out.pop_back();
    }
  }
  if (buf) LocalFree(buf);
  // When the system has no text for the code, the number still shows, e.g. code 12345 gives "error
  // 12345".
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

bool registerClass(HINSTANCE instance, const wchar_t* name, UINT style, bool cursor) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = Backend::WndProc;
  wc.hInstance = instance;
  wc.hCursor = cursor ? LoadCursorW(nullptr, IDC_ARROW) : nullptr;
  // The icon is resource 1 of the executable, used for both the large and the small icon; it is
  // null when there is no such resource.
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  wc.lpszClassName = name;
  if (RegisterClassExW(&wc)) return true;
  // A second backend in one process (tests) finds its classes registered.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool isFrameworkClass(HWND hwnd) {
  wchar_t name[64];
  if (!GetClassNameW(hwnd, name, 64)) return false;
  for (auto* c : kFrameworkClasses) {
    if (std::wcscmp(name, c) == 0) return true;
  }
  return false;
}

}  // namespace

HMODULE SystemLibrary(const wchar_t* name) {
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::optional<DWORD> ReadUserDword(const wchar_t* key, const wchar_t* value) {
  DWORD data = 0, size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

UINT SystemDpi() {
  using fn = UINT(WINAPI*)();
  // Looked up by name once (a function-local static) so the code also loads where user32 lacks
  // GetDpiForSystem.
  static fn getDpiForSystem = reinterpret_cast<fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  if (getDpiForSystem) {
    if (UINT d = getDpiForSystem()) return d;
  }
  // Fallback: the horizontal logical DPI of the screen DC, and 96 when even that cannot be read.
  HDC dc = GetDC(nullptr);
  int d = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return d > 0 ? static_cast<UINT>(d) : 96;
}

UINT WindowDpi(HWND hwnd) {
  using fn = UINT(WINAPI*)(HWND);
  static fn getDpiForWindow = reinterpret_cast<fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow && hwnd) {
    if (UINT d = getDpiForWindow(hwnd)) return d;
  }
  return SystemDpi();
}

UINT MonitorDpi(HMONITOR monitor) {
  using fn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // shcore.dll is loaded from System32 only, and the lookup is made once; a null pointer means
  // every call falls back to the system DPI.
  static fn getDpiForMonitor = [] {
    HMODULE shcore = SystemLibrary(L"shcore.dll");
    return shcore ? reinterpret_cast<fn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  // Type 0 asks for the effective DPI; only the x value is used, and a zero x counts as failure.
  if (getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, 0, &x, &y)) && x) return x;
  return SystemDpi();
}

// Each service is made here, before Init; compSystem_ must exist before comp_, which keeps a
// reference to it.
Backend::Backend() : mainThread_(GetCurrentThreadId()), instance_(GetModuleHandleW(nullptr)) {
  current = this;
  theme_ = std::make_unique<weft::win32::Theme>(this);
  dialogs_ = std::make_unique<weft::win32::Dialogs>(this);
  clipboard_ = std::make_unique<weft::win32::Clipboard>();
  compSystem_ = std::make_unique<dcompSystem>(this);
  comp_ = std::make_unique<weft::win32::composition>(*compSystem_);
}

Backend::~Backend() {
  // The device's removal watch posts to the application window: stop it first.
  comp_.reset();
  // Exiting normally destroyed the window already and cleared the handle; this covers a backend
  // dropped without it.
  if (appHwnd_ && IsWindow(appHwnd_)) DestroyWindow(appHwnd_);
  // Balanced only with a successful CoInitializeEx in Init (S_FALSE counts as success and still
  // needs the call).
  if (comInitialized_) CoUninitialize();
  if (current == this) current = nullptr;
}

Backend* Backend::Current() { return current; }

base::Status Backend::Init(platform::AppHandler* handler, const platform::InitOptions&) {
  handler_ = handler;
  comInitialized_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  using setCtx = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  auto setDpi = reinterpret_cast<setCtx>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  // Fails where the manifest already made the process per-monitor aware.
  if (setDpi) setDpi(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // Common controls are initialised here, before any window is created.
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);

  struct cls {
    const wchar_t* name;
    UINT style;
  };
  const cls classes[] = {{L"WeftApp", CS_HREDRAW | CS_VREDRAW},
                         {L"WeftWindow", CS_HREDRAW | CS_VREDRAW},
                         {L"WeftCaption", CS_DBLCLKS},
                         {L"WeftFlyoutShadow", 0x20003}};
  for (const auto& c : classes) {
    if (!registerClass(instance_, c.name, c.style, true)) {
      return base::Fail(base::Error::Os(
          base::OsCodeKind::kWin32, GetLastError(),
          "weft: cannot register the window class: " + win32Message(GetLastError())));
    }
  }
  // No style, no size, no parent and not visible: the window exists only to receive the backend's
  // private and broadcast messages.
  appHwnd_ =
      CreateWindowExW(0, L"WeftApp", L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance_, nullptr);
  if (!appHwnd_) return base::Fail("weft: cannot create the application window");
  // Registered message ids are the same for every process in the session.
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  taskbarButtonCreated_ = RegisterWindowMessageW(L"TaskbarButtonCreated");
  return {};
}

bool Backend::RegisterSurfaceClass() {
  if (surfaceClass_) return true;
  // Registered without a cursor; a failure is not remembered, so a later call tries again.
  surfaceClass_ = registerClass(instance_, L"WeftSurface", 0, false);
  return surfaceClass_;
}

base::Status Backend::Run() {
  // Posted before the loop starts, so the handler's Ready runs inside the loop, after Init and any
  // posts made before it.
  PostMessageW(appHwnd_, kMsgReady, 0, 0);
  MSG msg;
  for (;;) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    // Zero (WM_QUIT) and -1 (an error) both end the loop; Run answers success either way.
    if (r <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return {};
}

void Backend::Quit() { PostQuitMessage(0); }

bool Backend::IsMainThread() { return GetCurrentThreadId() == mainThread_; }

void Backend::Signal() {
  bool expected = false;
  // Only the first of several Signal calls before a dispatch posts; the rest find the flag already
  // set and return.
  if (!signaled_.compare_exchange_strong(expected, true)) return;
  // Before Init there is no window to post to; the signal Run sends after
  // Init drains what was posted meanwhile.
  HWND app = appHwnd_.load();
  // Clearing the flag when nothing could be posted lets the next Signal try again rather than wait
  // for a dispatch that never comes.
  if (!app || !PostMessageW(app, kMsgDispatch, 0, 0)) signaled_.store(false);
}

void Backend::Step() {
  // Waits at most 500 ms, returning early when input is already queued, then drains everything
  // that is waiting.
  MsgWaitForMultipleObjectsEx(0, nullptr, 500, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The outer loop must still see the quit.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Backend::Wake() {
  // kMsgWake does nothing when handled; posting it only makes a waiting GetMessageW or Step
  // return.
  if (HWND app = appHwnd_.load()) PostMessageW(app, kMsgWake, 0, 0);
}

void Backend::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(postMu_);
    // Closures queue even before Init; they run on the first kMsgClosures handled after the window
    // exists.
    posted_.push_back(std::move(fn));
  }
  // One message per closure, but a single handling drains the whole queue, so the later messages
  // find it empty.
  if (HWND app = appHwnd_.load()) PostMessageW(app, kMsgClosures, 0, 0);
}

platform::ThemeService& Backend::Theme() { return *theme_; }
platform::DialogService& Backend::Dialogs() { return *dialogs_; }
platform::ClipboardService* Backend::Clipboard() { return clipboard_.get(); }

platform::PlatformTexts Backend::Texts() {
  std::lock_guard lock(textsMu_);
  return texts_;
}

void Backend::SetPlatformTexts(const platform::PlatformTexts& texts) {
  std::lock_guard lock(textsMu_);
  texts_ = texts;
}

// Must run on the thread that created the windows, since only that thread's windows are listed.
void Backend::Exiting() {
  std::vector<HWND> mine;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM lp) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&mine));
  // Routing stays on for the framework windows so their owners hear of the
  // destruction; the application window goes last.
  for (HWND h : mine) {
    if (h != appHwnd_ && IsWindow(h) && isFrameworkClass(h)) DestroyWindow(h);
  }
  // Set after the framework windows are gone and before the application window goes: from here
  // WndProc routes nothing and only unroutes.
  exiting_ = true;
  if (appHwnd_ && IsWindow(appHwnd_)) DestroyWindow(appHwnd_);
  // With the handle cleared, Signal, Wake and Post stop posting, and the destructor does not
  // destroy it again.
  appHwnd_ = nullptr;
}

// A later Route of the same handle and kind replaces the owner; the other kinds' maps are
// untouched.
void Backend::Route(HWND hwnd, TargetKind kind, MessageTarget* target) {
  switch (kind) {
    case TargetKind::kWindow:
      windows_[hwnd] = target;
      break;
    case TargetKind::kCaption:
      captions_[hwnd] = target;
      break;
    case TargetKind::kTopEdge:
      topEdges_[hwnd] = target;
      break;
    case TargetKind::kSurface:
      surfaces_[hwnd] = target;
      break;
  }
}

void Backend::Unroute(HWND hwnd) {
  windows_.erase(hwnd);
  captions_.erase(hwnd);
  topEdges_.erase(hwnd);
  surfaces_.erase(hwnd);
}

std::vector<Win32Window*> Backend::TopLevelWindows() {
  std::vector<Win32Window*> out;
  // Assumes every kWindow target is a Win32Window.
  for (auto& [h, t] : windows_) out.push_back(static_cast<Win32Window*>(t));
  return out;
}

LRESULT CALLBACK Backend::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Backend* b = current;
  // WM_NCCREATE is among the first messages a new window gets, so routing here lets the owner see
  // the creation messages that follow before CreateWindowExW returns.
  if (msg == WM_NCCREATE && b) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    if (auto* p = static_cast<CreateParams*>(cs->lpCreateParams))
      b->Route(hwnd, p->kind, p->target);
  }
  if (b && !b->exiting_) {
    LRESULT result = 0;
    // The application window has no target; its messages go to handleAppMessage and otherwise to
    // the default procedure.
    if (hwnd == b->appHwnd_) {
      if (b->handleAppMessage(msg, wp, lp, result)) return result;
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    MessageTarget* target = nullptr;
    for (auto* m : {&b->windows_, &b->captions_, &b->topEdges_, &b->surfaces_}) {
      auto it = m->find(hwnd);
      if (it != m->end()) {
        target = it->second;
        break;
      }
    }
    // Unrouted before the target is called, so the owner still handles WM_NCDESTROY but no later
    // message can reach it.
    if (msg == WM_NCDESTROY) b->Unroute(hwnd);
    if (target && target->HandleMessage(hwnd, msg, wp, lp, result)) return result;
  } else if (b && msg == WM_NCDESTROY) {
    b->Unroute(hwnd);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool Backend::handleAppMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case kMsgDispatch:
      // Cleared first, so a post made while draining asks for another turn.
      signaled_.store(false);
      if (handler_) handler_->Dispatch();
      return true;
    case kMsgWake:
      return true;
    case kMsgReady:
      if (handler_) handler_->Ready();
      return true;
    case kMsgClosures: {
      std::vector<std::function<void()>> fns;
      {
        std::lock_guard lock(postMu_);
        // Swapped out under the lock and run after it is let go, so a closure may call Post
        // without deadlock; its closure waits for the next message.
        fns.swap(posted_);
      }
      for (auto& f : fns) f();
      return true;
    }
    case WM_QUERYENDSESSION:
      // TRUE lets the session end; the handler learns of it only at WM_ENDSESSION.
      result = TRUE;
      return true;
    case WM_ENDSESSION:
      // A zero wParam means the session is not ending after all.
      if (wp && handler_) handler_->Terminating();
      return true;
    case WM_SETTINGCHANGE: {
      // The lParam of WM_SETTINGCHANGE names the changed area as a string and may be null, which
      // `is` checks.
      const wchar_t* area = reinterpret_cast<const wchar_t*>(lp);
      auto is = [&](const wchar_t* s) { return area && std::wcscmp(area, s) == 0; };
      if (is(L"ImmersiveColorSet")) {
        // Windows are re-themed before the handler hears of the change.
        reapplyThemes();
        if (handler_) handler_->ThemeChanged();
      } else if (is(L"intl")) {
        if (handler_) handler_->LocaleChanged();
      } else if (wp == SPI_SETHIGHCONTRAST || wp == SPI_SETCLIENTAREAANIMATION ||
                 is(L"WindowMetrics") || is(L"TextScaleFactor") || is(L"ConvertibleSlateMode")) {
        if (handler_) handler_->ThemeChanged();
      }
      return false;  // others may want it too
    }
    case WM_DISPLAYCHANGE:
      if (handler_) handler_->DisplaysChanged();
      return true;
    case WM_FONTCHANGE:
      if (handler_) handler_->FontsChanged();
      return true;
    case WM_TIMER:
      // Other timers of the application window are left to the default procedure.
      if (wp != kRecomposeTimer) return false;
      comp_->recompose();
      return true;
    case kMsgCompositionRemoved:
      comp_->removed(static_cast<uint64_t>(wp));
      return true;
    default:
      return false;
  }
}

void Backend::reapplyThemes() {
  for (auto* w : TopLevelWindows()) w->ApplyTheme();
}

bool Backend::WebViewAvailable() { return webViewRuntimeInstalled(); }

base::Status Backend::OpenURL(const std::string& url) {
  // The shell's handlers may use COM; this runs on a background task.
  HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring wide = base::Utf8ToWide(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // SEE_MASK_NOASYNC makes ShellExecuteExW finish its work before returning; SEE_MASK_FLAG_NO_UI
  // keeps the shell from showing error dialogs.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  BOOL ok = ShellExecuteExW(&info);
  // Read before CoUninitialize, which could change the last error.
  DWORD err = GetLastError();
  if (SUCCEEDED(co)) CoUninitialize();
  if (!ok) return base::Fail(base::Error::Win32(err, "ShellExecuteExW"));
  return {};
}

base::Result<std::unique_ptr<platform::Window>> Backend::NewWindow(
    const platform::WindowOptions& options, platform::WindowHandler* handler) {
  return Win32Window::Create(this, options, handler);
}

}  // namespace weft::win32

namespace weft::platform {

// The platform layer's factory for the default backend on Windows.
std::unique_ptr<Backend> NewDefaultBackend() { return std::make_unique<win32::Backend>(); }

}  // namespace weft::platform
