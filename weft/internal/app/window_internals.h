// Windows as the framework's own code sees them: the platform window behind a
// Window, the calls the application makes on quit, session end, theme and
// locale changes, and the options handed to the backend. Applications do not
// include this header.
#pragma once

#include <string_view>

#include "weft/internal/platform/window.h"
#include "weft/window.h"

namespace weft {

struct windowInternals {
  // The backend's window; null once the window is destroyed.
  static platform::Window* platformWindow(Window& w) { return w.native_.get(); }
  // Main thread: fires the close event and closes unless a listener
  // prevented it; answers whether the window closed.
  static bool closeFromFramework(Window& w) { return w.closeFromFramework(); }
  // Main thread: session end; fires the close event (its answer ignored)
  // and destroys the window.
  static void terminate(Window& w) { w.terminate(); }
  static void themeChanged(Window& w) { w.themeChanged(); }
  static void localeChanged(Window& w) { w.localeChanged(); }
};

// The backend's options for a window (defaults applied, values normalised).
platform::WindowOptions toPlatformOptions(const WindowOptions& o, std::string_view appName);

}  // namespace weft
