/*
 * Maps user-typed mode names onto the fixed table. kAliases turns accepted spellings into table
 * IDs, NormalizeFeatureIDs reduces any list to a set in table order, ParseFeatureList splits text
 * before normalising, and FormatFeatureNames joins the display names. Every lookup is a linear
 * scan of these small arrays.
 */
#include "internal/installer/features.h"

#include <array>

#include "base/utf.h"

namespace lumio::installer {

namespace {

// The order here sets the order of every normalised list and formatted string.
constexpr std::array<Feature, 4> kFeatures = {{
    {"douyin", "抖音"},
    {"hongguo", "红果短剧"},
    {"bilibili", "哔哩哔哩"},
    {"netease", "网易云音乐"},
}};

struct Alias {
  std::string_view spelling;
  std::string_view id;
};
// Spellings are matched after trimming and lowercasing, so entries must be lowercase; each
// canonical ID is also listed as its own spelling.
constexpr std::array<Alias, 9> kAliases = {{
    {"dy", "douyin"},
    {"douyin", "douyin"},
    {"hg", "hongguo"},
    {"hongguo", "hongguo"},
    {"bili", "bilibili"},
    {"bilibili", "bilibili"},
    {"ncm", "netease"},
    {"music", "netease"},
    {"netease", "netease"},
}};

}  // namespace

std::span<const Feature> Features() { return kFeatures; }

std::vector<std::string> AllFeatureIDs() {
  std::vector<std::string> out;
  for (const auto& f : kFeatures) out.emplace_back(f.ID);
  return out;
}

std::string FeatureName(std::string_view id) {
  for (const auto& f : kFeatures) {
    if (f.ID == id) return std::string(f.Name);
  }
  return std::string(id);
}

std::string CanonicalFeatureID(std::string_view text) {
  std::string key = base::AsciiLower(base::TrimSpace(text));
  for (const auto& a : kAliases) {
    if (a.spelling == key) return std::string(a.id);
  }
  // NormalizeFeatureIDs relies on no table ID being empty, so this result matches nothing.
  return "";
}

std::vector<std::string> NormalizeFeatureIDs(std::span<const std::string> ids) {
  // One flag per table entry: duplicates collapse, and the output follows table order whatever the
  // input order.
  std::array<bool, kFeatures.size()> chosen{};
  for (const auto& id : ids) {
    std::string c = CanonicalFeatureID(id);
    for (size_t i = 0; i < kFeatures.size(); ++i) {
      if (kFeatures[i].ID == c) chosen[i] = true;
    }
  }
  std::vector<std::string> out;
  for (size_t i = 0; i < kFeatures.size(); ++i) {
    if (chosen[i]) out.emplace_back(kFeatures[i].ID);
  }
  return out;
}

std::vector<std::string> ParseFeatureList(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  // i runs up to text.size() inclusive so the last field is flushed at the end.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ',' || text[i] == ';' || text[i] == ' ') {
      // Adjacent separators produce empty fields, which are skipped.
      if (i > start) fields.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return NormalizeFeatureIDs(fields);
}

std::string FormatFeatureNames(std::span<const std::string> ids) {
  std::vector<std::string> norm = NormalizeFeatureIDs(ids);
  // An empty or all-unknown selection falls back to every mode.
  if (norm.empty()) norm = AllFeatureIDs();
  std::string out;
  for (size_t i = 0; i < norm.size(); ++i) {
    // The final name is joined with 与 and the earlier ones with 、, so two names get only 与.
    if (i > 0) out += (i + 1 == norm.size()) ? "与" : "、";
    out += FeatureName(norm[i]);
  }
  return out;
}

}  // namespace lumio::installer
