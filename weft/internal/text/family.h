// Font-family resolution: from a CSS-like family list to the primary family
// and the custom fallback chain, using only families that exist (an engine
// may fail on a name it does not know instead of falling back).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "weft/internal/text/layout.h"

namespace weft::text {

struct ResolvedFamilies {
  std::string Primary;
  std::vector<std::string> Fallback;
  friend bool operator==(const ResolvedFamilies&, const ResolvedFamilies&) = default;
};

// Installed and application-registered families, compared case-insensitively.
class FamilySet {
 public:
  FamilySet() = default;
  FamilySet(const std::vector<FontFamily>& system, const std::vector<FontFamily>& app);
  // The installed spelling of `name`, or empty.
  std::string System(std::string_view name) const;
  std::string App(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> system_, app_;  // lower-case, spelling
};

// `uiFamily` (when installed) is tried first for the system-ui keyword.
ResolvedFamilies ResolveFamilies(std::string_view list, const FamilySet& families,
                                 std::string_view uiFamily = {});

// The user's Han language from the user locale, else the first preferred UI
// language, else the first profile language that writes Han; its regional glyph
// forms as "zh-Hans", "zh-Hant", "ja" or "ko"; empty when none writes Han.
std::string HanLanguage(std::string_view userLocale, const std::vector<std::string>& uiLanguages,
                        const std::vector<std::string>& profileLanguages);

}  // namespace weft::text
