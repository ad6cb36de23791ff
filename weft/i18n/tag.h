// BCP 47 language tags: canonical form, CLDR parents and fallback chains,
// likely subtags, text direction and the two pseudo locales.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weft::i18n {

// The canonical form of a tag ("EN_us" → "en-US", "zh-hant" → "zh-Hant"), or
// empty when it is not a well-formed tag. Underscores are read as hyphens.
std::string Normalize(std::string_view tag);

// The CLDR parent of a tag ("en-GB" → "en-001", "zh-Hant-TW" → "zh-Hant",
// "zh-Hant" → ""), empty for the root.
std::string Parent(std::string_view tag);

// True for the pseudo locales "en-XA" (accented) and "ar-XB" (right to left).
bool IsPseudo(std::string_view tag);

enum class TextDirection { kLeftToRight, kRightToLeft };
// Whether text in the tag's (likely) script runs right to left.
TextDirection Direction(std::string_view tag);

namespace internal {

// A parsed tag in canonical letter case.
struct Tag {
  std::string language;
  std::string script;
  std::string region;
  std::vector<std::string> variants;
  std::vector<std::string> extensions;  // each "u-co-phonebk", sorted by singleton
  std::string private_use;              // "x-foo" or empty

  std::string String() const;
};

std::optional<Tag> ParseTag(std::string_view tag);

// Fills an empty language ("und"), script and region from the likely-subtags table.
Tag Maximize(Tag t);

// The normalised tag without its private-use part, then its parents, at most
// 8 entries; empty for an invalid tag.
std::vector<std::string> Chain(std::string_view tag);

// Looks a key up in one of the sorted CLDR pair tables.
std::optional<std::string_view> LikelySubtags(std::string_view key);

}  // namespace internal
}  // namespace weft::i18n
