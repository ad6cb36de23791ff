// The system theme: the Theme module, the system appearance as the
// application sees it. (The UI toolkit's own theme, weft::ui::Theme in
// weft/ui/theme.h, is a different thing.)
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "weft/types.h"

namespace weft {

class ThemeModule {
 public:
  // Whether the system (or a forced source) is in dark mode. Read from the
  // platform on every call. Any thread once the application is ready; on the
  // main thread before App.Run initialised the backend it stops the program.
  bool IsDark();
  // The system preferences, read once and cached until the theme changes;
  // TextScale is 1 when the platform reports none.
  weft::Preferences Preferences();
  // "system" (default), "light" or "dark". Before Run it is kept and applied
  // when the backend starts.
  void SetSource(std::string source);
  std::string UIFont();
  weft::FontRendering FontRendering();

 private:
  // The application applies a source set before Run, drops the cache when
  // the system theme changes, and resets the module between tests.
  friend class Application;
  void applyPendingSource();
  void invalidate();
  void resetForTesting();

  std::mutex mu_;
  std::optional<std::string> pendingSource_;
  std::optional<weft::Preferences> cached_;
};

extern ThemeModule Theme;

}  // namespace weft
