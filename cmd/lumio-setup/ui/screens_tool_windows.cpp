// lumio-setup-screens.exe: draws every showcase state of the wizard through
// the real window, view and text system, in both palettes, and writes one
// PNG per state: <out>/<screen>-<state>-<dark|light>-<dpi>.png. The display
// scale is the system's (scripts/screens.sh sets it per run); the DPI label
// names the files. Windows only; a developer tool, not shipped.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "cmd/lumio-setup/ui/screen_states.h"
#include "cmd/lumio-setup/wizard.h"
#include "internal/installer/fake_platform.h"
#include "weft/app.h"
#include "weft/internal/raster/png_io.h"
#include "weft/main_loop.h"
#include "weft/ui/content.h"
#include "weft/ui/window_host.h"

namespace {

using namespace lumio::setup;

// Long enough for the screen entrance and the badge (1.35 s) to settle.
constexpr auto kSettle = std::chrono::milliseconds(1800);

struct shot {
  std::unique_ptr<setupApp> app;
  std::shared_ptr<weft::ui::Content> content;
  std::shared_ptr<weft::Window> win;
};

shot open(const screenState& s, bool dark, lumio::installer::Platform& plat) {
  shot sh;
  sh.app = newSetupApp({.uninstall = s.uninstall}, nullptr, plat);
  s.enter(*sh.app);
  sh.app->dark = dark;
  sh.app->themePicked = true;
  sh.app->quitFn = [] {};
  weft::WindowOptions o = wizardWindowOptions(s.uninstall, dark);
  setupApp* app = sh.app.get();
  sh.content = weft::ui::View([app](weft::ui::Context& ctx) { app->view(ctx); });
  o.Content = sh.content;
  sh.win = weft::NewWindow(o);
  std::lock_guard lock(app->mu);
  app->win = sh.win;
  return sh;
}

bool save(const shot& sh, const std::string& path) {
  weft::ui::windowHost* host = sh.content ? sh.content->host() : nullptr;
  if (host == nullptr) return false;
  weft::CapturedFrame f = host->capture();
  if (f.Width <= 0 || f.Height <= 0) return false;
  weft::raster::PNGImage img{f.Width, f.Height, std::move(f.RGBA)};
  base::Status st = weft::raster::WritePNG(path, img);
  if (!st) std::fprintf(stderr, "screens: %s: %s\n", path.c_str(), st.error().Message().c_str());
  return static_cast<bool>(st);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  if (__argc != 3) {
    std::fprintf(stderr, "usage: lumio-setup-screens <out-dir> <dpi-label>\n");
    return 2;
  }
  const std::string out = base::WideToUtf8(__wargv[1]);
  const std::string dpi = base::WideToUtf8(__wargv[2]);
  lumio::installer::testing::FakeResourcePlatform plat;
  plat.defaultInstallDir = "C:\\Users\\lin\\AppData\\Local\\Programs\\Lumio";
  plat.freeDiskSpace = uint64_t{212} << 30;
  int failures = 0;
  std::thread driver;
  weft::App.WhenReady([&] {
    driver = std::thread([&] {
      shot previous;
      for (const screenState& s : screenStates()) {
        for (bool dark : {true, false}) {
          shot current;
          weft::onMain([&] { current = open(s, dark, plat); });
          std::this_thread::sleep_for(kSettle);
          const std::string path = out + "/" + std::string(s.screen) + "-" + std::string(s.name) +
                                   (dark ? "-dark-" : "-light-") + dpi + ".png";
          weft::onMain([&] {
            if (!save(current, path)) ++failures;
            // The next window opens before this one closes: closing the last
            // window would end the application.
            if (previous.win) previous.win->Close();
          });
          previous = std::move(current);
        }
      }
      weft::onMain([&] { weft::App.Quit(); });
    });
  });
  base::Status st = weft::App.Run();
  if (driver.joinable()) driver.join();
  if (!st) {
    std::fprintf(stderr, "screens: %s\n", st.error().Message().c_str());
    return 1;
  }
  return failures == 0 ? 0 : 1;
}
