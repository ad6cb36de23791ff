// The wizard: the controller, one window built from the setup's window preset
// when the application is ready, and the main loop until the window closes or
// the controller quits.
#pragma once

#include <memory>

#include "base/error.h"
#include "cmd/lumio-setup/cli.h"
#include "cmd/lumio-setup/setup_app.h"
#include "internal/installer/bundle.h"
#include "internal/installer/platform.h"
#include "weft/window.h"

namespace lumio::setup {

// The window title in each mode.
inline constexpr char kInstallerTitle[] = "Lumio 安装程序";
inline constexpr char kUninstallerTitle[] = "Lumio 卸载程序";

// The background colour text of the palette for the theme the wizard starts in.
const char* wizardBackground(bool dark);

// The setup window's fixed preset (without content).
weft::WindowOptions wizardWindowOptions(bool uninstall, bool dark);

// Runs on the main thread once the application is ready: follows the system
// theme, opens the window and refuses to close it while an operation runs.
void onWizardReady(setupApp& app);

// The controller the wizard starts with. A setup program without a bundle
// opens on the error screen with the controller's own no-bundle message
// rather than on a form that can never install.
std::unique_ptr<setupApp> newWizardController(const CLIArgs& args, const installer::Bundle* bundle,
                                              installer::Platform& plat);

// Builds the controller, runs the main loop and returns when it ends.
base::Status runWizard(const CLIArgs& args, const installer::Bundle* bundle,
                       installer::Platform& plat);

}  // namespace lumio::setup
