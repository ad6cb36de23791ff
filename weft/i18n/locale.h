// The application's locale: resolved at start-up (and when the system's
// languages change) from a forced or saved choice, the user's preferred
// languages and the languages the registered catalogs declare.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace weft::i18n {

enum class HourCycle { kDefault, kH12, kH23 };

// The platform's regional settings.
struct Region {
  std::string locale;
  int first_weekday = 0;  // 0 Sunday … 6 Saturday
  HourCycle hour_cycle = HourCycle::kDefault;
};

// What the resolution reads; the application fills it from the platform.
struct LocaleInputs {
  std::string forced;                  // WEFT_LOCALE as set, empty when unset
  std::string saved;                   // a choice the user made earlier, if any
  std::vector<std::string> app_langs;  // languages the application set explicitly
  std::vector<std::string> preferred;  // the platform's preferred languages
  Region region;
};

struct LocaleState {
  std::string locale;
  std::vector<std::string> preferred;  // normalised
  Region region;
};

// The locale an application shows, given its inputs.
LocaleState ResolveLocale(const LocaleInputs& in);

// Publishes the state and makes it the locale of catalogs' Format calls
// without a locale. Readers see the old or the new state, never a mix.
void SetLocaleState(LocaleState state);
std::shared_ptr<const LocaleState> CurrentLocaleState();
// The current locale, empty before one was published.
std::string CurrentLocale();

// The value of WEFT_LOCALE, trimmed.
std::string ForcedLocaleFromEnvironment();

// Warnings for the application languages the framework has no translation
// for; logged once at start-up.
std::vector<std::string> FrameworkTranslationWarnings(const std::vector<std::string>& app_langs);
void LogFrameworkTranslationWarnings(const std::vector<std::string>& app_langs);

}  // namespace weft::i18n
