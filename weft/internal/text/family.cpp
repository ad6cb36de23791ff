/*
 * Turns a comma-separated family list into one installed primary family and a fallback chain
 * without duplicates, and picks which regional forms Han text takes from the user's languages.
 * FamilySet holds (lower-cased name, installed spelling) pairs for system and application
 * families, so lookups ignore ASCII case and return the installed spelling. ResolveFamilies splits
 * and trims the list, maps generic keywords to fixed candidate lists, makes the first name that
 * resolves the primary, and collects later matches as fallback. HanLanguage checks the user
 * locale, then the UI languages, then the profile languages, and answers "ja", "ko", "zh-Hant",
 * "zh-Hans" or an empty string.
 */
#include "weft/internal/text/family.h"

#include <array>

#include "base/utf.h"

namespace weft::text {

namespace {

enum class generic { kNone, kSystemUI, kSansSerif, kSerif, kMonospace };

// Matching happens after ASCII lower-casing, so "Sans-Serif" counts; an empty name counts as
// system-ui.
generic genericOf(std::string_view name) {
  std::string n = base::AsciiLower(name);
  if (n.empty() || n == "system-ui" || n == "-apple-system" || n == "ui-sans-serif" ||
      n == "blinkmacsystemfont") {
    return generic::kSystemUI;
  }
  if (n == "sans-serif") return generic::kSansSerif;
  if (n == "serif" || n == "ui-serif") return generic::kSerif;
  if (n == "monospace" || n == "ui-monospace") return generic::kMonospace;
  return generic::kNone;
}

// Candidates are tried in the listed order; kNone has none.
std::vector<std::string_view> genericFamilies(generic g) {
  switch (g) {
    case generic::kSystemUI:
      return {"Segoe UI", "Tahoma", "Arial"};
    case generic::kSansSerif:
      return {"Segoe UI", "Arial"};
    case generic::kSerif:
      return {"Times New Roman", "Cambria", "Georgia"};
    case generic::kMonospace:
      return {"Cascadia Mono", "Consolas", "Courier New"};
    case generic::kNone:
      break;
  }
  return {};
}

// Strips spaces, tabs, newlines and either kind of quote from both ends only, so "'My Face'"
// becomes My Face and inner spaces stay.
std::string_view trimName(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A linear scan that returns the first pair whose lower-cased name equals the lower-cased query,
// or an empty string.
std::string find(const std::vector<std::pair<std::string, std::string>>& set,
                 std::string_view name) {
  std::string lower = base::AsciiLower(name);
  for (const auto& [l, spelling] : set) {
    if (l == lower) return spelling;
  }
  return {};
}

// The installed family a name stands for, or empty.
std::string resolveName(std::string_view name, const FamilySet& families,
                        std::string_view uiFamily) {
  // system-ui first tries uiFamily among application then system families; other generics look
  // only at system families; a generic whose candidates are all missing resolves to nothing
  // instead of being looked up as a family name.
  generic g = genericOf(name);
  if (g == generic::kSystemUI && !uiFamily.empty()) {
    std::string f = families.App(uiFamily);
    if (f.empty()) f = families.System(uiFamily);
    if (!f.empty()) return f;
  }
  if (g != generic::kNone) {
    for (std::string_view candidate : genericFamilies(g)) {
      std::string f = families.System(candidate);
      if (!f.empty()) return f;
    }
    return {};
  }
  // A specific name prefers an application family over a system family of the same name.
  std::string f = families.App(name);
  return f.empty() ? families.System(name) : f;
}

}  // namespace

FamilySet::FamilySet(const std::vector<FontFamily>& system, const std::vector<FontFamily>& app) {
  for (const auto& f : system) system_.emplace_back(base::AsciiLower(f.Name), f.Name);
  for (const auto& f : app) app_.emplace_back(base::AsciiLower(f.Name), f.Name);
}

std::string FamilySet::System(std::string_view name) const { return find(system_, name); }
std::string FamilySet::App(std::string_view name) const { return find(app_, name); }

ResolvedFamilies ResolveFamilies(std::string_view list, const FamilySet& families,
                                 std::string_view uiFamily) {
  std::vector<std::string_view> names;
  // Empty pieces are dropped, so "A,,B" gives A and B, and a list with no names becomes one empty
  // name, which genericOf reads as system-ui.
  while (true) {
    size_t comma = list.find(',');
    std::string_view name = trimName(list.substr(0, comma));
    if (!name.empty()) names.push_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (names.empty()) names.push_back("");  // an empty list means system-ui

  ResolvedFamilies out;
  size_t k = 0;
  for (; k < names.size(); ++k) {
    out.Primary = resolveName(names[k], families, uiFamily);
    if (!out.Primary.empty()) break;
  }
  // When no name resolves, the fallback chain stays empty and the primary is system-ui's match or,
  // failing that, the fixed platform UI face name.
  if (out.Primary.empty()) {
    out.Primary = resolveName("system-ui", families, uiFamily);
    // With nothing installed that we know of, name the platform's UI face and
    // let the engine's own fallback take over.
    if (out.Primary.empty()) out.Primary = "Segoe UI";
    return out;
  }
  // Only the first generic that resolves adds a fallback, so for "X, serif, monospace" only the
  // serif match is kept; a generic that resolves to nothing lets the next one try.
  bool genericResolved = false;
  for (++k; k < names.size(); ++k) {
    bool isGeneric = genericOf(names[k]) != generic::kNone;
    if (isGeneric && genericResolved) continue;
    std::string f = resolveName(names[k], families, uiFamily);
    if (f.empty()) continue;
    if (isGeneric) genericResolved = true;
    if (f == out.Primary) continue;
    bool dup = false;
    for (const auto& e : out.Fallback) dup |= e == f;
    if (!dup) out.Fallback.push_back(std::move(f));
  }
  return out;
}

namespace {

// The primary subtag of a language tag, lower-cased.
std::string primarySubtag(std::string_view tag) {
  // With no '-' or '_', the whole tag is the primary subtag.
  size_t end = tag.find_first_of("-_");
  return base::AsciiLower(tag.substr(0, end));
}

bool writesHan(std::string_view tag) {
  static constexpr std::array<std::string_view, 17> kHan = {
      "ja",  "ko",  "zh",  "hak", "hsn", "lzh", "wuu", "yue", "mnp",
      "nan", "cdo", "cjy", "gan", "czh", "czo", "cmn", "cpx"};
  std::string p = primarySubtag(tag);
  for (std::string_view h : kHan) {
    if (p == h) return true;
  }
  return false;
}

// Japanese and Korean go by the primary subtag; otherwise underscores become hyphens and script or
// region subtags are matched only after a hyphen and only as whole subtags, so "zh_TW" and
// "zh-Hant-CN" give zh-Hant, "yue" gives zh-Hant, and "yue-Hans" and "zh-CN" give zh-Hans.
std::string regionalForms(std::string_view tag) {
  std::string p = primarySubtag(tag);
  if (p == "ja") return "ja";
  if (p == "ko") return "ko";
  std::string lower = base::AsciiLower(tag);
  for (char& c : lower) {
    if (c == '_') c = '-';
  }
  auto has = [&](std::string_view sub) {
    size_t pos = 0;
    while ((pos = lower.find(sub, pos)) != std::string::npos) {
      size_t end = pos + sub.size();
      if (pos > 0 && lower[pos - 1] == '-' && (end == lower.size() || lower[end] == '-')) {
        return true;
      }
      pos = end;
    }
    return false;
  };
  if (has("hant") || has("tw") || has("hk") || has("mo")) return "zh-Hant";
  // Cantonese is written with traditional characters unless a script says otherwise.
  if (p == "yue" && !has("hans")) return "zh-Hant";
  return "zh-Hans";
}

}  // namespace

std::string HanLanguage(std::string_view userLocale, const std::vector<std::string>& uiLanguages,
                        const std::vector<std::string>& profileLanguages) {
  // The first tag that writes Han wins, in the order user locale, UI languages, profile languages;
  // none gives an empty string.
  if (writesHan(userLocale)) return regionalForms(userLocale);
  for (const auto& l : uiLanguages) {
    if (writesHan(l)) return regionalForms(l);
  }
  for (const auto& l : profileLanguages) {
    if (writesHan(l)) return regionalForms(l);
  }
  return {};
}

}  // namespace weft::text
