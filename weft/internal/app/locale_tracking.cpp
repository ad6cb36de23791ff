/*
 * Builds the locale inputs from the environment override and from the backend's preferred
 * languages and region. It resolves those inputs, publishes the result as the i18n locale state,
 * and then localises the backend's dialog texts. The content accessors read back the published
 * state, so they reflect whatever trackLocale set last. The hour cycle travels as 12, 23 or 0 on
 * the backend and content side, and as the i18n enum in between.
 */
#include "weft/internal/app/locale_tracking.h"

#include <mutex>

#include "weft/app.h"
#include "weft/i18n/catalog.h"
#include "weft/i18n/framework.h"
#include "weft/i18n/locale.h"
#include "weft/i18n/tag.h"
#include "weft/internal/app/app_internals.h"

namespace weft {

void trackLocale() {
  auto& b = appInternals::backend();
  i18n::LocaleInputs in;
  in.forced = i18n::ForcedLocaleFromEnvironment();
  in.preferred = b.PreferredLanguages();
  auto region = b.Region();
  in.region.locale = region.Locale;
  in.region.first_weekday = region.FirstWeekday;
  // Only 12 and 23 map to a fixed cycle; any other backend value falls back to the locale's
  // default cycle.
  in.region.hour_cycle = region.HourCycle == 12   ? i18n::HourCycle::kH12
                         : region.HourCycle == 23 ? i18n::HourCycle::kH23
                                                  : i18n::HourCycle::kDefault;
  i18n::SetLocaleState(i18n::ResolveLocale(in));

  // The translation warnings are logged once per process, on the first resolution, however often
  // the locale is tracked again later.
  static std::once_flag warned;
  std::call_once(warned, [] { i18n::LogFrameworkTranslationWarnings(i18n::Languages()); });

  platform::PlatformTexts t;
  t.Ok = i18n::Text("ok");
  t.Cancel = i18n::Text("cancel");
  t.Open = i18n::Text("open");
  t.Save = i18n::Text("save");
  t.SelectFolder = i18n::Text("selectFolder");
  t.MenuAbout = i18n::Text("menuAbout", {{"app", App.Name()}});
  t.NotAFolder = i18n::Text("notAFolder");
  b.SetPlatformTexts(t);
}

std::string contentLocale() { return i18n::CurrentLocale(); }

RegionInfo contentRegion() {
  RegionInfo r;
  auto s = i18n::CurrentLocaleState();
  // Before any locale state is published, callers get a default RegionInfo.
  if (!s) return r;
  r.Locale = s->region.locale;
  r.FirstWeekday = s->region.first_weekday;
  r.HourCycle = s->region.hour_cycle == i18n::HourCycle::kH12   ? 12
                : s->region.hour_cycle == i18n::HourCycle::kH23 ? 23
                                                                : 0;
  return r;
}

bool contentRightToLeft() {
  return i18n::Direction(i18n::CurrentLocale()) == i18n::TextDirection::kRightToLeft;
}

}  // namespace weft
