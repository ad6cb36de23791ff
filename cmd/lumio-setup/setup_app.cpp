/*
 * Implements the setup wizard's controller. newSetupApp fills the record from the command line, an
 * optional bundle and the platform, and the button methods then change it. Install, uninstall,
 * resource retry and folder browsing run on tasks_ under ctx_, and each result comes back through
 * post(). post() uses postFn when set, runs the closure inline when there is no window, and
 * otherwise queues it on the main loop and redraws. Fields the screens read are written under mu.
 * The hooks browseFn, runningOp and quitFn replace the folder dialog, the background install and
 * the app's exit.
 */
#include "cmd/lumio-setup/setup_app.h"

#include <array>
#include <utility>

#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/engine.h"
#include "internal/installer/features.h"
#include "internal/installer/settings.h"
#include "internal/installer/uninstall.h"
#include "weft/app.h"
#include "weft/dialog.h"
#include "weft/main_loop.h"

namespace lumio::setup {

namespace {

constexpr char kNoBundleMessage[] = "当前程序不包含安装数据包，请运行正式安装包。";
constexpr char kPreparingInstall[] = "正在准备安装…";
constexpr char kPreparingUninstall[] = "正在准备卸载…";
constexpr char kBrowseTitle[] = "选择 Lumio 安装目录";
constexpr char kDefaultExeName[] = "Lumio.exe";

// Returns an owned copy, so the trimmed text stays valid after the source string changes.
std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

}  // namespace

std::string_view screenKey(setupScreen s) {
  // Indexed by the enum's numeric value, so entry order must match setupScreen's 0 to 7; a value
  // such as 8 yields an empty key instead of reading past the array.
  static constexpr std::array<std::string_view, 8> keys = {
      "screen-install-ready",   "screen-confirm-close",
      "screen-installing",      "screen-install-done",
      "screen-uninstall-ready", "screen-uninstalling",
      "screen-uninstall-done",  "screen-error"};
  auto i = static_cast<size_t>(s);
  return i < keys.size() ? keys[i] : std::string_view{};
}

std::unique_ptr<setupApp> newSetupApp(const CLIArgs& args, const installer::Bundle* bundle,
                                      installer::Platform& plat) {
  // Plain new is used because the constructor is private and only this friend function can call
  // it; std::make_unique could not reach it.
  std::unique_ptr<setupApp> a(new setupApp());
  a->plat = &plat;
  // A null bundle leaves the optional empty, and startInstall then goes straight to the error
  // screen.
  if (bundle) a->bundle = *bundle;
  a->uninstallMode = args.uninstall;

  a->existing = plat.ExistingInstall();
  // An empty bundle version also falls back, so a bundle whose Version is "" shows
  // kFallbackVersion.
  a->version = bundle && !bundle->Meta.Version.empty() ? bundle->Meta.Version : kFallbackVersion;

  // Precedence: the --dir argument, then a found install with a non-empty directory, then the
  // platform default.
  if (!args.dir.empty()) {
    a->installDir = args.dir;
  } else if (a->existing.Found && !a->existing.InstallDir.empty()) {
    a->installDir = a->existing.InstallDir;
  } else {
    a->installDir = plat.DefaultInstallDir();
  }
  a->settingsPath = installer::UserSettingsPath();

  // Mode precedence: command-line modes, then the saved modes (read only when an install exists
  // and the file parses), then every feature id. For example, saved {bilibili, douyin} later comes
  // out of selectedFeatures as douyin, bilibili, in the table's order.
  std::vector<std::string> modes = args.modes;
  if (modes.empty() && a->existing.Found) {
    installer::EnabledModes saved = installer::ReadEnabledModes(a->settingsPath);
    if (saved.found) modes = saved.ids;
  }
  if (modes.empty()) modes = installer::AllFeatureIDs();
  // Ids that are not in the feature table are stored too, but selectedFeatures skips them because
  // it walks Features().
  for (const std::string& id : modes) a->enabledFeatures[id] = true;

  // Every feature id is passed, not only the enabled set, so the map also covers modes the user
  // may switch on later.
  a->resourceInstalled = installer::CheckResources(plat, installer::AllFeatureIDs());

  a->screen = a->uninstallMode ? screenUninstallReady : screenInstallReady;
  // lastProbedDir is still empty here, so this measures free space once for any non-blank
  // directory.
  a->refreshDiskSpace();
  return a;
}

// Cancelling first lets a running operation see ctx_ end before the wait. Waiting then keeps any
// task from touching the controller after it is freed.
setupApp::~setupApp() {
  ctx_.Cancel();
  tasks_.wait();
}

void setupApp::post(std::function<void()> fn) {
  if (postFn) {
    postFn(std::move(fn));
    return;
  }
  // The shared_ptr is copied under mu, so the window stays alive while it is checked and used
  // outside the lock.
  std::shared_ptr<weft::Window> w;
  {
    std::lock_guard lock(mu);
    w = win;
  }
  // With no window, fn runs on the calling thread, which may be a background task's thread.
  if (!w) {
    fn();
    return;
  }
  // win is read again after fn runs, because the window may have been replaced or cleared in the
  // meantime.
  weft::onMain([this, fn = std::move(fn)] {
    fn();
    std::shared_ptr<weft::Window> current;
    {
      std::lock_guard lock(mu);
      current = win;
    }
    if (current) current->Invalidate();
  });
}

// screen is written under mu by closures on the main thread, so readers on other threads must take
// the lock too.
bool setupApp::isBusy() const {
  std::lock_guard lock(mu);
  return screen == screenInstalling || screen == screenUninstalling;
}

void setupApp::refreshDiskSpace() {
  std::string dir = trimmed(installDir);
  // The comparison uses trimmed text, so "  /a/Lumio " counts as the same as "/a/Lumio".
  // lastProbedDir is set before the query, so a directory whose query failed is not retried until
  // the text changes.
  if (dir.empty() || dir == lastProbedDir) return;
  lastProbedDir = dir;
  base::Result<uint64_t> free = plat->FreeDiskSpace(dir);
  if (free) {
    freeBytes = *free;
    freeBytesOK = true;
  } else {
    // freeBytes keeps its old number, but the flag stops it from being shown.
    freeBytesOK = false;
  }
}

void setupApp::browseDir() {
  // The hook path is synchronous: a cancelled pick (ok false) or an empty path leaves installDir
  // and the probe untouched.
  if (browseFn) {
    auto [path, ok] = browseFn();
    if (ok && !path.empty()) {
      installDir = path;
      refreshDiskSpace();
    }
    return;
  }
  weft::OpenDialogOptions opts;
  {
    std::lock_guard lock(mu);
    opts.Parent = win;
  }
  opts.Title = kBrowseTitle;
  opts.DefaultPath = installDir;
  opts.Directory = true;
  opts.CreateDirectories = true;
  // The dialog runs on a background task, and only the chosen path goes back to the main thread
  // through post().
  tasks_.start([this, opts = std::move(opts)] {
    base::Result<std::vector<std::string>> paths = weft::Dialog.Open(opts);
    // A failed dialog, an empty list (such as a cancel) or a blank first path leaves the directory
    // unchanged.
    if (!paths || paths->empty() || base::TrimSpace(paths->front()).empty()) return;
    post([this, path = paths->front()] {
      installDir = path;
      refreshDiskSpace();
    });
  });
}

void setupApp::toggleFeature(std::string_view text) {
  // Names are canonicalised (the tests toggle "BILIBILI" as bilibili); an unknown name gives an
  // empty id and is ignored without touching featureHint.
  std::string id = installer::CanonicalFeatureID(text);
  if (id.empty()) return;
  auto it = enabledFeatures.find(id);
  if (it != enabledFeatures.end() && it->second) {
    // Only ids in the feature table are counted. With {douyin} enabled, toggling douyin counts 1,
    // so the mode is kept and the hint is set instead.
    int enabled = 0;
    for (const installer::Feature& f : installer::Features()) {
      auto e = enabledFeatures.find(std::string(f.ID));
      if (e != enabledFeatures.end() && e->second) ++enabled;
    }
    if (enabled <= 1) {
      featureHint = kFeatureHintKeepOne;
      return;
    }
    enabledFeatures.erase(it);
  } else {
    enabledFeatures[id] = true;
  }
  // A toggle that succeeds clears any hint left by a refused one.
  featureHint.clear();
}

std::vector<std::string> setupApp::selectedFeatures() const {
  std::vector<std::string> ids;
  for (const installer::Feature& f : installer::Features()) {
    auto e = enabledFeatures.find(std::string(f.ID));
    if (e != enabledFeatures.end() && e->second) ids.emplace_back(f.ID);
  }
  // An empty selection falls back to all ids, so an install never receives an empty mode list.
  if (ids.empty()) return installer::AllFeatureIDs();
  return ids;
}

installer::ProgressFn setupApp::postingProgress() {
  // Called on the worker's thread: each report is copied into a closure and stored under mu on the
  // main thread.
  return [this](const installer::Progress& p) {
    post([this, p] {
      std::lock_guard lock(mu);
      progress = p;
    });
  };
}

// Callers hold mu. An app-running error goes to the confirm-close screen with no message, so the
// user can retry with forceClose set; any other failure shows its message.
void setupApp::finishOperation(const base::Status& st, setupScreen success) {
  if (!st && base::Is(st.error(), installer::ErrAppRunning())) {
    screen = screenConfirmClose;
  } else if (!st) {
    errMsg = st.error().Message();
    screen = screenError;
  } else {
    screen = success;
  }
}

void setupApp::startInstall(bool forceClose) {
  // Without a bundle the error is set at once and no task starts.
  if (!bundle) {
    std::lock_guard lock(mu);
    errMsg = kNoBundleMessage;
    screen = screenError;
    return;
  }
  installer::InstallOptions opts;
  {
    std::lock_guard lock(mu);
    screen = screenInstalling;
    errMsg.clear();
    resourceOutcomes.clear();
    progress = {0.02f, kPreparingInstall, ""};
    opts.InstallDir = trimmed(installDir);
    opts.DesktopShortcut = desktopShortcut;
    opts.StartMenuShortcut = startMenuShortcut;
    opts.LaunchAfter = launchAfter;
    opts.ForceCloseRunning = forceClose;
    opts.EnabledModes = selectedFeatures();
    opts.SettingsPath = settingsPath;
    // Outcomes arrive on the worker's thread. resourceInstalled is only ever set to true here,
    // never back to false.
    opts.OnResourceResult = [this](const installer::ResourceInstallOutcome& o) {
      post([this, o] {
        std::lock_guard lock(mu);
        resourceOutcomes.push_back(o);
        if (o.Installed) resourceInstalled[o.ID] = true;
      });
    };
  }
  // With the hook set, the screen stays on installing and nothing is installed.
  if (runningOp) {
    runningOp();
    return;
  }
  tasks_.start([this, opts = std::move(opts)] {
    // The pointer comes from the optional, which the check above proved is set.
    installer::InstallResult r = installer::Install(ctx_, &*bundle, *plat, opts, postingProgress());
    post([this, r = std::move(r)] {
      std::lock_guard lock(mu);
      finishOperation(r.status, screenInstallDone);
      // On success both directories take the engine's reported directory. In the tests, a typed "
      // x/../Lumio " comes back as the cleaned path.
      if (r.status) {
        finalInstallDir = r.dir;
        installDir = r.dir;
      }
    });
  });
}

void setupApp::retryResources() {
  std::vector<std::string> features;
  {
    std::lock_guard lock(mu);
    // A second click while a retry runs returns here, so at most one retry task runs at a time.
    if (retryingResources) return;
    retryingResources = true;
    features = selectedFeatures();
  }
  tasks_.start([this, features = std::move(features)] {
    std::vector<installer::ResourceInstallOutcome> outcomes =
        installer::EnsureResources(ctx_, *plat, features, nullptr);
    post([this, outcomes = std::move(outcomes)] {
      std::lock_guard lock(mu);
      retryingResources = false;
      // The whole list is replaced, so outcomes from an earlier run do not linger; the screen is
      // left as it is.
      resourceOutcomes = outcomes;
      for (const installer::ResourceInstallOutcome& o : outcomes)
        if (o.Installed) resourceInstalled[o.ID] = true;
    });
  });
}

void setupApp::startUninstall(bool forceClose) {
  // Uninstall needs no bundle, so there is no bundle check as in startInstall.
  installer::UninstallOptions opts;
  {
    std::lock_guard lock(mu);
    screen = screenUninstalling;
    errMsg.clear();
    progress = {0.05f, kPreparingUninstall, ""};
    opts.InstallDir = trimmed(installDir);
    opts.RemoveUserData = removeUserData;
    opts.ForceCloseRunning = forceClose;
  }
  tasks_.start([this, opts = std::move(opts)] {
    base::Status st = installer::Uninstall(ctx_, *plat, opts, postingProgress());
    post([this, st = std::move(st)] {
      std::lock_guard lock(mu);
      finishOperation(st, screenUninstallDone);
    });
  });
}

void setupApp::launchAndQuit() {
  // The directory reported by a finished install wins; without one, the typed text is used as it
  // stands.
  std::string dir = finalInstallDir.empty() ? installDir : finalInstallDir;
  std::string name =
      bundle && !bundle->Meta.ExeName.empty() ? bundle->Meta.ExeName : kDefaultExeName;
  (void)plat->LaunchApp(base::path::Join(dir, name));
  quit();
}

void setupApp::quit() {
  // The tests set this hook to count quits instead of ending the process.
  if (quitFn) {
    quitFn();
    return;
  }
  weft::App.Quit();
}

}  // namespace lumio::setup
