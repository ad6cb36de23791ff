// The application's feature modes: the fixed table, parsing of user-typed
// lists, and display names. Every normalised list follows the table's order.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumio::installer {

struct Feature {
  std::string_view ID;
  std::string_view Name;
};

// douyin, hongguo, bilibili, netease — in this order.
std::span<const Feature> Features();

std::vector<std::string> AllFeatureIDs();
// The table's display name, or the ID itself when it is not in the table.
std::string FeatureName(std::string_view id);
// The canonical ID for an accepted spelling (trimmed, any case), or "".
std::string CanonicalFeatureID(std::string_view text);
// Canonical IDs, unknown entries and duplicates dropped, in table order.
std::vector<std::string> NormalizeFeatureIDs(std::span<const std::string> ids);
// Fields separated by commas, semicolons and ASCII spaces, then normalised.
std::vector<std::string> ParseFeatureList(std::string_view text);
// "抖音、红果短剧、哔哩哔哩与网易云音乐"; an empty selection names all modes.
std::string FormatFeatureNames(std::span<const std::string> ids);

}  // namespace lumio::installer
