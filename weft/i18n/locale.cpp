/*
 * Resolves the application locale from its inputs and publishes it process-wide. ResolveLocale
 * normalises the preferred tags, the forced or saved choice and the available languages, returns a
 * forced pseudo locale unchanged, and otherwise matches the forced choice followed by the
 * preferred list against what is available. SetLocaleState stores the result as a shared immutable
 * pointer behind a mutex and installs CurrentLocale as the catalogs' default locale, which reads
 * that pointer back on each call.
 */
#include "weft/i18n/locale.h"

#include <cstdio>
#include <mutex>

#include "base/file.h"
#include "base/utf.h"
#include "weft/i18n/catalog.h"
#include "weft/i18n/framework.h"
#include "weft/i18n/match.h"
#include "weft/i18n/tag.h"

namespace weft::i18n {
namespace {

struct LocaleSlot {
  std::mutex mu;
  std::shared_ptr<const LocaleState> state;
};

// A function-local static, built on first call, so it exists before any static initialiser can use
// it.
LocaleSlot& slot() {
  static LocaleSlot s;
  return s;
}

}  // namespace

LocaleState ResolveLocale(const LocaleInputs& in) {
  LocaleState out;
  out.region = in.region;
  for (const auto& p : in.preferred) {
    std::string n = Normalize(base::TrimSpace(p));
    if (!n.empty()) out.preferred.push_back(std::move(n));
  }
  // The saved choice is used only when the forced value is empty or normalises to empty; an
  // invalid forced tag such as "not a tag!" therefore falls through to it.
  std::string forced = Normalize(base::TrimSpace(in.forced));
  if (forced.empty()) forced = Normalize(base::TrimSpace(in.saved));

  std::vector<std::string> available;
  for (const auto& l : in.app_langs) {
    std::string n = Normalize(l);
    if (!n.empty()) available.push_back(std::move(n));
  }
  // Without explicit application languages the registered catalogs' languages are used, and "en"
  // when there are none either.
  if (available.empty()) available = Languages();
  if (available.empty()) available.push_back("en");

  // A forced pseudo locale is returned as is, even though no available language would match it.
  if (!forced.empty() && IsPseudo(forced)) {
    out.locale = forced;
    return out;
  }
  std::vector<std::string> wanted;
  if (!forced.empty()) wanted.push_back(forced);
  wanted.insert(wanted.end(), out.preferred.begin(), out.preferred.end());
  out.locale = Match(wanted, available);
  // When nothing is close enough the first available language wins; forced "ja" against en, de, fr
  // gives "en".
  if (out.locale.empty()) out.locale = available[0];
  return out;
}

void SetLocaleState(LocaleState state) {
  // The state is built before locking, so the lock covers only the pointer swap; readers holding
  // the old pointer keep it alive.
  auto p = std::make_shared<const LocaleState>(std::move(state));
  {
    std::lock_guard lock(slot().mu);
    slot().state = std::move(p);
  }
  // The lambda reads the state on every call, so later SetLocaleState calls take effect without a
  // new hook.
  SetLocaleFunc([] { return CurrentLocale(); });
}

std::shared_ptr<const LocaleState> CurrentLocaleState() {
  std::lock_guard lock(slot().mu);
  return slot().state;
}

std::string CurrentLocale() {
  auto s = CurrentLocaleState();
  return s ? s->locale : std::string();
}

std::string ForcedLocaleFromEnvironment() {
  return std::string(base::TrimSpace(base::Getenv("WEFT_LOCALE")));
}

std::vector<std::string> FrameworkTranslationWarnings(const std::vector<std::string>& app_langs) {
  std::vector<std::string> out;
  std::vector<std::string> framework = Framework()->Langs();
  for (const auto& lang : app_langs) {
    if (IsPseudo(lang)) continue;
    // Any close match counts, so en-GB raises no warning when the framework has en.
    if (!Match(lang, framework).empty()) continue;
    out.push_back("i18n: the framework has no " + lang +
                  " translation; its own texts (buttons, menus) appear in English. Translate "
                  "them with keys starting with \"weft.\" in the application's catalog.");
  }
  return out;
}

void LogFrameworkTranslationWarnings(const std::vector<std::string>& app_langs) {
  for (const auto& w : FrameworkTranslationWarnings(app_langs)) {
    std::fprintf(stderr, "%s\n", w.c_str());
  }
}

}  // namespace weft::i18n
