/*
 * Answers theme queries by running the backend's theme calls on the main thread. Preferences are
 * cached behind a mutex until invalidate drops them, which SetSource also does. A source set
 * before the backend is initialised is kept until the application applies it.
 */
#include "weft/system_theme.h"

#include "weft/app.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/window_list.h"

namespace weft {

ThemeModule Theme;

namespace {

constexpr std::string_view kBeforeRun =
    " called before App.Run; call it once the application is ready (App.WhenReady)";

}  // namespace

bool ThemeModule::IsDark() {
  appInternals::requireBackend("Theme.IsDark", kBeforeRun);
  return onMainValue<bool>([] { return appInternals::backend().Theme().IsDark(); });
}

Preferences ThemeModule::Preferences() {
  appInternals::requireBackend("Theme.Preferences", kBeforeRun);
  {
    std::lock_guard lock(mu_);
    // The lock is released before the platform is asked, so two threads that both miss will both
    // fetch, and the later store is the one cached.
    if (cached_) return *cached_;
  }
  auto prefs =
      onMainValue<weft::Preferences>([] { return appInternals::backend().Theme().Preferences(); });
  if (prefs.TextScale <= 0) prefs.TextScale = 1;
  std::lock_guard lock(mu_);
  cached_ = prefs;
  return prefs;
}

void ThemeModule::SetSource(std::string source) {
  if (!appInternals::initialized()) {
    std::lock_guard lock(mu_);
    pendingSource_ = std::move(source);
    return;
  }
  invalidate();
  // A forced source changes what windows show as much as a system change.
  onMain([&] {
    appInternals::backend().Theme().SetSource(source);
    windowsThemeChanged();
  });
}

std::string ThemeModule::UIFont() {
  appInternals::requireBackend("Theme.UIFont", kBeforeRun);
  return onMainValue<std::string>([] { return appInternals::backend().Theme().UIFont(); });
}

platform::FontRendering ThemeModule::FontRendering() {
  appInternals::requireBackend("Theme.FontRendering", kBeforeRun);
  return onMainValue<platform::FontRendering>(
      [] { return appInternals::backend().Theme().GetFontRendering(); });
}

void ThemeModule::applyPendingSource() {
  std::optional<std::string> source;
  {
    std::lock_guard lock(mu_);
    // Swapping leaves the pending source empty, so a kept source is applied at most once.
    source.swap(pendingSource_);
  }
  if (source) appInternals::backend().Theme().SetSource(*source);
}

void ThemeModule::invalidate() {
  std::lock_guard lock(mu_);
  cached_.reset();
}

void ThemeModule::resetForTesting() {
  std::lock_guard lock(mu_);
  cached_.reset();
  pendingSource_.reset();
}

}  // namespace weft
