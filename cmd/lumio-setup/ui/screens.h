// The wizard's screens. The view function (view.cpp) calls one of these
// inside the keyed screen column; each reads and writes the controller
// record on the main thread and builds its elements in the current pass.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cmd/lumio-setup/setup_app.h"
#include "cmd/lumio-setup/ui/palette.h"
#include "internal/installer/progress.h"
#include "weft/ui/element.h"

namespace lumio::setup {

// One row of the wizard's own feature table.
struct featureCard {
  std::string_view id, name, blurb;
  Color brand;
};
// douyin, hongguo, bilibili, netease: the installer's feature order.
const std::array<featureCard, 4>& featureCards();

// Screen 0 and its parts.
void installReadyView(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);
void featurePicker(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);
void resourcePreflight(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);
// Screen 1.
void confirmCloseView(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);

// Screens 2 and 5: the progress card for a copy of the latest report.
void progressView(weft::ui::Context& ctx, const setupPalette& p, std::string_view title,
                  const installer::Progress& progress, bool uninstall);
// f × 100 rounded half away from zero, f clamped to 0–1.
int progressPercent(float fraction);
enum class stepState { pending, active, done };
// The state of step chip i (0–2) at fraction f.
stepState stepAt(int i, float fraction, bool uninstall);

// Screen 3.
void installDoneView(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);
// Screens 4, 6 and 7.
void uninstallReadyView(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);
void uninstallDoneView(setupApp& app, weft::ui::Context& ctx, const setupPalette& p);
void errorView(setupApp& app, weft::ui::Context& ctx, const setupPalette& p,
               const std::string& errMsg);

}  // namespace lumio::setup
