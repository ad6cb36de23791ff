#include "cmd/lumio-setup/wizard.h"

#include "weft/app.h"
#include "weft/system_theme.h"
#include "weft/ui/content.h"

namespace lumio::setup {

const char* wizardBackground(bool dark) { return dark ? "#090b10" : "#f3f5fa"; }

weft::WindowOptions wizardWindowOptions(bool uninstall, bool dark) {
  weft::WindowOptions o;
  o.Width = 560;
  o.Height = 648;
  o.TitleBarStyle = "hidden";
  o.TitleBarHeight = 44;
  o.HideWindowButtons = true;
  o.DisableResize = true;
  o.DisableMaximize = true;
  o.DisableFullScreen = true;
  o.Title = uninstall ? kUninstallerTitle : kInstallerTitle;
  o.BackgroundColor = wizardBackground(dark);
  return o;
}

void onWizardReady(setupApp& app) {
  app.dark = weft::Theme.IsDark();
  weft::WindowOptions opts = wizardWindowOptions(app.uninstallMode, app.dark);
  opts.Content = weft::ui::View([&app](weft::ui::Context& ctx) { app.view(ctx); });
  std::shared_ptr<weft::Window> w = weft::NewWindow(opts);
  if (!w) return;  // the application is already quitting
  {
    std::lock_guard lock(app.mu);
    app.win = w;
  }
  w->OnClose([&app](weft::CloseEvent& e) {
    if (app.isBusy()) e.PreventDefault();
  });
}

std::unique_ptr<setupApp> newWizardController(const CLIArgs& args, const installer::Bundle* bundle,
                                              installer::Platform& plat) {
  std::unique_ptr<setupApp> app = newSetupApp(args, bundle, plat);
  if (!app->uninstallMode && !app->bundle) app->startInstall(false);
  return app;
}

base::Status runWizard(const CLIArgs& args, const installer::Bundle* bundle,
                       installer::Platform& plat) {
  std::unique_ptr<setupApp> app = newWizardController(args, bundle, plat);
  weft::App.WhenReady([&app] { onWizardReady(*app); });
  // Tasks still running when the loop has ended post nothing more: the main
  // loop no longer runs closures, and the controller cancels and waits for
  // them before it goes away.
  return weft::App.Run();
}

}  // namespace lumio::setup
