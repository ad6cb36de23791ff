// The one interface through which the framework reaches the operating
// system. The application and window logic is written against it, so it runs
// the same on the Win32 backend and on the deterministic test backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "weft/internal/platform/types.h"
#include "weft/internal/platform/window.h"

namespace weft::platform {

// Implemented by the application; the backend calls it on the main thread.
class AppHandler {
 public:
  virtual ~AppHandler() = default;
  // The message loop has started.
  virtual void Ready() = 0;
  // Run queued main-loop closures (answers one Signal).
  virtual void Dispatch() = 0;
  // The user logs off or the system shuts down.
  virtual void Terminating() = 0;
  virtual void ThemeChanged() = 0;
  virtual void LocaleChanged() = 0;
  virtual void DisplaysChanged() = 0;
  // Fonts were installed or removed.
  virtual void FontsChanged() = 0;
};

struct InitOptions {
  std::string Name;  // the application name
};

class ThemeService {
 public:
  virtual ~ThemeService() = default;
  virtual bool IsDark() = 0;
  virtual weft::Preferences Preferences() = 0;
  // "system", "light" or "dark".
  virtual void SetSource(std::string_view source) = 0;
  virtual std::string UIFont() = 0;
  virtual FontRendering GetFontRendering() = 0;
};

struct FileFilter {
  std::string Name;
  std::vector<std::string> Extensions;
  std::vector<std::string> MIMETypes;
};

// Options of the system open dialog in the backend's form.
struct OpenDialogOptions {
  std::string Title, DefaultPath, ButtonLabel, Message;
  std::vector<FileFilter> Filters;
  bool OpenFiles = false, OpenDirectories = false, Multiple = false, ShowHiddenFiles = false,
       CreateDirectories = false, TreatPackagesAsDirectories = false;
};

// The result of an asynchronous dialog: chosen paths (empty when cancelled)
// and an error when the dialog could not be shown.
using OpenDialogCallback = std::function<void(std::vector<std::string> paths, base::Error err)>;

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows the dialog modally over `owner` (may be null) and calls `done` on
  // the main thread once it ends.
  virtual void ShowOpenDialog(Window* owner, const OpenDialogOptions& options,
                              OpenDialogCallback done) = 0;
};

// Texts the backend shows in its own dialogs, formatted by the application
// from its catalog; the backend starts with English defaults.
struct PlatformTexts {
  std::string Ok = "OK", Cancel = "Cancel", Open = "Open", Save = "Save",
              SelectFolder = "Select Folder", MenuAbout = "About",
              NotAFolder = "This location can't be chosen. Choose a folder instead.";
};

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  virtual std::string ReadText() = 0;
  virtual void WriteText(std::string_view text) = 0;
  // Flush data placed on the clipboard so it outlives the process.
  virtual void Close() = 0;
};

// The user's regional settings as the platform reports them.
struct RegionSettings {
  std::string Locale;    // BCP 47, e.g. "zh-CN"
  int FirstWeekday = 0;  // 0 Sunday … 6 Saturday
  int HourCycle = 0;     // 0 unknown, 12 or 23
};

class Backend {
 public:
  virtual ~Backend() = default;

  // A short name used in diagnostics ("win32", "test").
  virtual std::string_view Name() const = 0;
  virtual base::Status Init(AppHandler* handler, const InitOptions& options) = 0;
  // Blocks in the message loop until Quit; answers the loop's error.
  virtual base::Status Run() = 0;
  virtual void Quit() = 0;
  // Any thread.
  virtual bool IsMainThread() = 0;
  // Any thread: ask for one Dispatch on the main thread; coalesced.
  virtual void Signal() = 0;
  // Pump pending messages once, waiting at most 500 ms for one.
  virtual void Step() = 0;
  // Any thread: make a waiting Step return.
  virtual void Wake() = 0;
  // Any thread: run `fn` on the main thread through the backend's own list,
  // independent of the application's queue.
  virtual void Post(std::function<void()> fn) = 0;

  virtual ThemeService& Theme() = 0;
  virtual DialogService& Dialogs() = 0;
  virtual ClipboardService* Clipboard() = 0;
  virtual bool WebViewAvailable() = 0;
  virtual void SetPlatformTexts(const PlatformTexts& texts) = 0;
  // The user's preferred UI languages, most preferred first (BCP 47).
  virtual std::vector<std::string> PreferredLanguages() = 0;
  virtual RegionSettings Region() = 0;
  // Destroys the main thread's remaining framework windows.
  virtual void Exiting() {}
  // Any thread (a background task): hands `url` to the system's default
  // handler. The framework checks the address first (see openURL).
  virtual base::Status OpenURL(const std::string&) {
    return base::Fail("weft: this platform opens no addresses");
  }

  virtual base::Result<std::unique_ptr<Window>> NewWindow(const WindowOptions& options,
                                                          WindowHandler* handler) = 0;
};

// The backend of this platform. Called once, on the main thread, while the
// program starts; the thread it runs on becomes the main thread.
std::unique_ptr<Backend> NewDefaultBackend();

}  // namespace weft::platform
