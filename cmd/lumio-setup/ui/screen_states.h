// The wizard's showcase states: each names a screen in a situation worth
// looking at (a fresh install with one component missing, an upgrade with
// the custom panel open, a failed component, …) and puts a controller into
// it through its fields and hooks, without running an install. Tests check
// every state's elements and fit; the screens renderer draws each one.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "cmd/lumio-setup/setup_app.h"

namespace lumio::setup {

struct screenState {
  std::string_view screen;  // file-name part: "0", "1", … "7"
  std::string_view name;    // "fresh", "upgrade-custom", …
  bool uninstall = false;   // the controller runs the uninstaller
  // Puts a controller made by newSetupApp (install or uninstall mode as
  // above, no bundle) into the state.
  std::function<void(setupApp&)> enter;
};

const std::vector<screenState>& screenStates();

}  // namespace lumio::setup
