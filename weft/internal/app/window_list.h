// What the application needs from the window layer: the open windows and how
// a quit or a session end closes them. Internal to the framework.
#pragma once

#include <memory>
#include <vector>

namespace weft {

class Window;

// Fires the window's close event and destroys it unless a listener
// prevented it; answers whether it closed (Window::Close).
bool closeWindow(Window& w);
// Session end: fires the close event (its answer ignored) and destroys.
void terminateWindow(Window& w);
// The system theme or locale changed: update backgrounds and tell contents.
void windowsThemeChanged();
void windowsLocaleChanged();
// Forgets every window (tests).
void resetWindowsForTesting();

}  // namespace weft
