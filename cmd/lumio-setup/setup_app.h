// The wizard's model: one record holding everything the screens show and every
// choice the user makes, plus the operations the screens' buttons trigger.
// Long operations run on background tasks and apply their results on the main
// thread through post(), followed by a redraw.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "cmd/lumio-setup/background_tasks.h"
#include "cmd/lumio-setup/cli.h"
#include "internal/installer/bundle.h"
#include "internal/installer/platform.h"
#include "internal/installer/progress.h"
#include "internal/installer/resources.h"
#include "weft/ui/element.h"
#include "weft/ui/time.h"
#include "weft/window.h"

namespace lumio::setup {

struct setupPalette;

enum setupScreen : int {
  screenInstallReady = 0,
  screenConfirmClose = 1,
  screenInstalling = 2,
  screenInstallDone = 3,
  screenUninstallReady = 4,
  screenUninstalling = 5,
  screenUninstallDone = 6,
  screenError = 7,
};

// The element key of a screen ("screen-install-ready", …).
std::string_view screenKey(setupScreen s);

// Shown under the feature picker when the last enabled mode would be removed.
inline constexpr char kFeatureHintKeepOne[] = "至少保留 1 个功能";
// The version shown when the setup file carries none.
inline constexpr char kFallbackVersion[] = "0.4.0";

class setupApp {
 public:
  ~setupApp();

  // Guards screen, errMsg, progress, resourceOutcomes, resourceInstalled,
  // retryingResources and win.
  mutable std::mutex mu;
  std::shared_ptr<weft::Window> win;
  installer::Platform* plat = nullptr;
  std::optional<installer::Bundle> bundle;
  bool uninstallMode = false;
  std::string version;
  installer::ExistingInstall existing;
  bool dark = false;
  bool themePicked = false;
  std::string winBg;
  setupScreen screen = screenInstallReady;
  bool customOpen = false;
  std::string installDir;
  std::string finalInstallDir;
  std::string lastProbedDir;
  uint64_t freeBytes = 0;
  bool freeBytesOK = false;
  bool desktopShortcut = true;
  bool startMenuShortcut = true;
  bool launchAfter = true;
  bool removeUserData = false;
  std::map<std::string, bool> enabledFeatures;
  std::string featureHint;
  std::string settingsPath;
  std::map<std::string, bool> resourceInstalled;
  std::vector<installer::ResourceInstallOutcome> resourceOutcomes;
  bool retryingResources = false;
  installer::Progress progress;
  std::string errMsg;
  std::function<void()> runningOp;
  weft::ui::Handle dirInput;
  setupScreen lastScreen = screenInstallReady;
  bool screenSeen = false;
  weft::ui::Time screenEnteredAt = 0;
  std::function<void(std::function<void()>)> postFn;
  std::function<std::pair<std::string, bool>()> browseFn;
  std::function<void()> quitFn;

  // Runs fn on the main thread, then asks the window to redraw.
  void post(std::function<void()> fn);
  // True while an install or uninstall runs (screen 2 or 5).
  bool isBusy() const;
  // Measures free space for the install directory when it changed.
  void refreshDiskSpace();
  // Lets the user pick the install directory in a folder dialog.
  void browseDir();
  void toggleFeature(std::string_view id);
  // The enabled modes in the feature table's order; all four when none is.
  std::vector<std::string> selectedFeatures() const;
  void startInstall(bool forceClose);
  void retryResources();
  void startUninstall(bool forceClose);
  void launchAndQuit();
  void quit();

  // The window's view function, called on every build pass (ui/view.cpp).
  void view(weft::ui::Context& ctx);
  // The custom title bar: window title, theme toggle, minimise and close.
  void titleBar(weft::ui::Context& ctx, const setupPalette& p, setupScreen s);
  // The logo, a title with the version pill, and a subtitle.
  weft::ui::Element heroHeader(weft::ui::Context& ctx, const setupPalette& p,
                               std::string_view title, std::string_view subtitle);

  // Waits for every background task to end (tests; the destructor cancels
  // them first).
  void waitForTasks() { tasks_.wait(); }

 private:
  friend std::unique_ptr<setupApp> newSetupApp(const CLIArgs&, const installer::Bundle*,
                                               installer::Platform&);
  setupApp() = default;

  // Applies the end of an install or uninstall (main thread, under mu).
  void finishOperation(const base::Status& st, setupScreen success);
  installer::ProgressFn postingProgress();

  // The context of every background operation; cancelled when the
  // controller goes away so no task outlives it.
  base::Context ctx_ = base::Context::WithCancel(base::Context::Background());
  backgroundTasks tasks_;
};

// Builds the controller from the command line (silent and launch are not
// used), the opened setup file (null when none) and the platform.
std::unique_ptr<setupApp> newSetupApp(const CLIArgs& args, const installer::Bundle* bundle,
                                      installer::Platform& plat);

}  // namespace lumio::setup
