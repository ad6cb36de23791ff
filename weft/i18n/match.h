// Language matching after CLDR's enhanced language matching: tags are
// maximised with likely subtags and compared by language, script and region
// distances; paradigm locales win ties between regional variants.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace weft::i18n {

// The best of `available` (returned as written there) for the wanted tags in
// preference order, or empty when none is close enough.
std::string Match(std::span<const std::string> wanted, std::span<const std::string> available);
std::string Match(std::string_view wanted, std::span<const std::string> available);

namespace internal {
// The distance between two tags (0 for the same language; 50 and more is too far).
int MatchDistance(std::string_view desired, std::string_view supported);
}  // namespace internal

}  // namespace weft::i18n
