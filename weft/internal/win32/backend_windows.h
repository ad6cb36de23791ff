// The Win32 backend: the hidden "WeftApp" window and its private messages,
// the message loop, window classes and the routing of every framework
// window's messages to the object that owns the handle.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "weft/internal/platform/backend.h"

namespace weft::win32 {

inline constexpr UINT kMsgDispatch = WM_APP + 1;
inline constexpr UINT kMsgWake = WM_APP + 2;
inline constexpr UINT kMsgReady = WM_APP + 4;
inline constexpr UINT kMsgClosures = WM_APP + 10;

// An object that handles the messages of one window handle.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Answers true with `result` set when the message was handled.
  virtual bool HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) = 0;
};

// What a window's creation parameters carry to WM_NCCREATE so the handle is
// routed before CreateWindowExW returns.
enum class TargetKind { kWindow, kCaption, kTopEdge, kSurface };
struct CreateParams {
  TargetKind kind;
  MessageTarget* target;
};

class Theme;
class Dialogs;
class composition;
class dcompSystem;
class Clipboard;
class Win32Window;

class Backend : public platform::Backend {
 public:
  Backend();
  ~Backend() override;

  std::string_view Name() const override { return "win32"; }
  base::Status Init(platform::AppHandler* handler, const platform::InitOptions& options) override;
  base::Status Run() override;
  void Quit() override;
  bool IsMainThread() override;
  void Signal() override;
  void Step() override;
  void Wake() override;
  void Post(std::function<void()> fn) override;
  platform::ThemeService& Theme() override;
  platform::DialogService& Dialogs() override;
  platform::ClipboardService* Clipboard() override;
  bool WebViewAvailable() override;
  void SetPlatformTexts(const platform::PlatformTexts& texts) override;
  std::vector<std::string> PreferredLanguages() override;
  platform::RegionSettings Region() override;
  void Exiting() override;
  base::Status OpenURL(const std::string& url) override;
  base::Result<std::unique_ptr<platform::Window>> NewWindow(
      const platform::WindowOptions& options, platform::WindowHandler* handler) override;

  // --- For the backend's windows ---
  HINSTANCE Instance() const { return instance_; }
  HWND AppWindow() const { return appHwnd_; }
  platform::PlatformTexts Texts();
  void Route(HWND hwnd, TargetKind kind, MessageTarget* target);
  void Unroute(HWND hwnd);
  // The top-level windows, for theme re-application.
  std::vector<Win32Window*> TopLevelWindows();
  // Ensures the "WeftSurface" class exists.
  bool RegisterSurfaceClass();
  // The shared DirectComposition state; the device is made on first need.
  weft::win32::composition& Composition() { return *comp_; }

  static Backend* Current();
  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 private:
  bool handleAppMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void reapplyThemes();

  DWORD mainThread_;
  HINSTANCE instance_;
  // Read by Signal, Wake and Post on any thread.
  std::atomic<HWND> appHwnd_{nullptr};
  platform::AppHandler* handler_ = nullptr;
  bool comInitialized_ = false;
  bool surfaceClass_ = false;
  std::atomic<bool> signaled_{false};
  bool exiting_ = false;
  UINT taskbarCreated_ = 0, taskbarButtonCreated_ = 0;

  // Handle → owner, looked up in this order.
  std::map<HWND, MessageTarget*> windows_, captions_, topEdges_, surfaces_;

  std::mutex postMu_;
  std::vector<std::function<void()>> posted_;

  std::mutex textsMu_;
  platform::PlatformTexts texts_;

  std::unique_ptr<weft::win32::Theme> theme_;
  std::unique_ptr<weft::win32::Dialogs> dialogs_;
  std::unique_ptr<weft::win32::Clipboard> clipboard_;
  std::unique_ptr<dcompSystem> compSystem_;
  std::unique_ptr<weft::win32::composition> comp_;
};

// Reads a DWORD under HKEY_CURRENT_USER; nullopt when missing.
std::optional<DWORD> ReadUserDword(const wchar_t* key, const wchar_t* value);

// The DPI of a window: GetDpiForWindow, else the system DPI, else 96.
UINT WindowDpi(HWND hwnd);
UINT SystemDpi();
// The DPI of a monitor: GetDpiForMonitor, else the system DPI.
UINT MonitorDpi(HMONITOR monitor);

// Whether an installed WebView2 Runtime is registered and complete.
bool webViewRuntimeInstalled();

// A system DLL loaded on first use from System32 only.
HMODULE SystemLibrary(const wchar_t* name);

}  // namespace weft::win32
