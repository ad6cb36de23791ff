/*
 * Lists the showcase states in a static vector built on first call. Each state's enter callback
 * puts a controller into that state. It writes fields directly, or through startInstall and
 * toggleFeature, with helpers that supply a sample bundle, an install directory and free disk
 * space. Fields that the screens read under the controller's mutex (screen, progress,
 * resourceOutcomes, errMsg) are written while holding app.mu. In installingAt, progress is set
 * after startInstall, so the state keeps the chosen report instead of whatever startInstall left.
 */
#include "cmd/lumio-setup/ui/screen_states.h"

namespace lumio::setup {
namespace {

// A setup file's metadata as the wizard reads it (no payload behind it).
void withBundle(setupApp& app) {
  installer::Bundle b;
  b.Meta.Version = "0.4.2";
  // 186 << 20 is 186 MiB. Further down, 212 << 30 is 212 GiB.
  b.Meta.InstalledSize = int64_t{186} << 20;
  app.bundle = b;
  app.version = b.Meta.Version;
}

void installDir(setupApp& app) {
  app.installDir = "C:\\Users\\lin\\AppData\\Local\\Programs\\Lumio";
  // The free space is marked valid, so the screens can show it without probing the disk.
  app.freeBytes = uint64_t{212} << 30;
  app.freeBytesOK = true;
  app.lastProbedDir = app.installDir;
}

// An install whose background work is replaced by nothing, left at fraction f.
void installingAt(setupApp& app, float f, std::string stage, std::string detail) {
  withBundle(app);
  // The no-op is set before startInstall is called.
  app.runningOp = [] {};
  app.startInstall(false);
  std::lock_guard lock(app.mu);
  // Overwritten under the lock after startInstall returns, as fraction, stage, detail.
  app.progress = {f, std::move(stage), std::move(detail)};
}

void setScreen(setupApp& app, setupScreen s) {
  std::lock_guard lock(app.mu);
  app.screen = s;
}

void doneWith(setupApp& app, std::vector<installer::ResourceInstallOutcome> outcomes) {
  withBundle(app);
  installDir(app);
  // The finished install reports the same directory that was chosen.
  app.finalInstallDir = app.installDir;
  std::lock_guard lock(app.mu);
  app.resourceOutcomes = std::move(outcomes);
  // The outcomes and the switch to the done screen happen under one lock, so neither is seen
  // without the other.
  app.screen = screenInstallDone;
}

}  // namespace

const std::vector<screenState>& screenStates() {
  static const std::vector<screenState> states = {
      {"0", "fresh", false,
       [](setupApp& app) {
         withBundle(app);
         installDir(app);
         app.resourceInstalled = {{"webview2", true}, {"hevc", false}};
       }},
      {"0", "upgrade-custom", false,
       [](setupApp& app) {
         withBundle(app);
         installDir(app);
         // Records an older version already installed in the same directory, which the upgrade
         // screen shows.
         app.existing = {true, app.installDir, "0.3.8"};
         app.resourceInstalled = {{"webview2", true}, {"hevc", false}};
         app.customOpen = true;
       }},
      {"0", "keep-one-hint", false,
       [](setupApp& app) {
         withBundle(app);
         installDir(app);
         app.enabledFeatures = {{"netease", true}};
         app.toggleFeature("netease");  // refused: the last one stays, with the hint
       }},
      {"1", "install", false,
       [](setupApp& app) {
         withBundle(app);
         // Only the bundle and the screen are set. The confirm-close screen needs no install
         // directory.
         setScreen(app, screenConfirmClose);
       }},
      {"2", "42", false,
       [](setupApp& app) {
         installingAt(app, 0.42f, "正在解压应用文件…", "resources/app/assets/player.js");
       }},
      {"3", "ready", false,
       [](setupApp& app) {
         doneWith(app, {{"webview2", "WebView2 运行时", true, true, true, ""},
                        {"hevc", "HEVC 视频扩展", false, true, false, ""}});
       }},
      {"3", "component-failed", false,
       [](setupApp& app) {
         doneWith(app, {{"webview2", "WebView2 运行时", true, true, true, ""},
                        {"hevc", "HEVC 视频扩展", false, false, false,
                         "下载 HEVC 视频扩展失败：网络连接超时"}});
       }},
      {"4", "uninstall", true, [](setupApp& app) { installDir(app); }},
      {"5", "50", true,
       [](setupApp& app) {
         installDir(app);
         std::lock_guard lock(app.mu);
         app.screen = screenUninstalling;
         // Screen and progress are set together under one lock. The empty detail makes the view
         // show its fallback text.
         app.progress = {0.5f, "正在清理快捷方式与注册项…", ""};
       }},
      {"6", "uninstalled", true,
       [](setupApp& app) {
         installDir(app);
         setScreen(app, screenUninstallDone);
       }},
      {"7", "two-lines", false,
       [](setupApp& app) {
         withBundle(app);
         std::lock_guard lock(app.mu);
         app.errMsg =
             "解压安装包失败: 写入 resources\\app.asar 时出错：磁盘空间不足，请清理磁盘后重试。";
         app.screen = screenError;
       }},
  };
  return states;
}

}  // namespace lumio::setup
