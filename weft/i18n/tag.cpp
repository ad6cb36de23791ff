/*
 * Parses BCP 47 tags into subtags with canonical letter case and rebuilds them as strings, then
 * answers questions from the sorted CLDR tables: likely script and region, parent locale and text
 * direction. Each public function reparses its input; only Normalize memoises, in a bounded
 * process-wide cache. Parent tries the parent table and otherwise drops the last subtag, and Chain
 * repeats Parent to build a fallback list.
 */
#include "weft/i18n/tag.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "weft/i18n/cldr_data.h"

namespace weft::i18n {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }

bool all(std::string_view s, bool (*pred)(char)) { return std::all_of(s.begin(), s.end(), pred); }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Splits on both '-' and '_' and keeps empty pieces, so "en--US" gives "en", "", "US" and a
// trailing separator gives a final empty piece; ParseTag rejects those.
std::vector<std::string_view> splitSubtags(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '-' || s[i] == '_') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Binary search: the table must be sorted ascending by key, or entries are missed.
std::optional<std::string_view> lookup(std::span<const cldr::Pair> table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const cldr::Pair& p, std::string_view k) { return p.key < k; });
  if (it != table.end() && it->key == key) return it->value;
  return std::nullopt;
}

// Normalising is on the path of every lookup; a small memo keeps it cheap.
class NormalizeCache {
 public:
  std::optional<std::string> Get(std::string_view tag) {
    std::lock_guard lock(mu_);
    auto it = map_.find(tag);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void Put(std::string_view tag, const std::string& value) {
    std::lock_guard lock(mu_);
    // At 256 entries the whole map is dropped rather than one entry evicted, which keeps the memo
    // bounded.
    if (map_.size() >= 256) map_.clear();
    map_.emplace(std::string(tag), value);
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string, std::less<>> map_;
};

NormalizeCache& normalizeCache() {
  static NormalizeCache cache;
  return cache;
}

std::string defaultScript(const std::string& language) {
  internal::Tag t;
  t.language = language;
  return internal::Maximize(std::move(t)).script;
}

}  // namespace

namespace internal {

// Joins the non-empty parts with hyphens in a fixed order; because ParseTag sorts extensions,
// equal tags print identically.
std::string Tag::String() const {
  std::string out = language;
  auto add = [&out](std::string_view part) {
    if (part.empty()) return;
    out += '-';
    out += part;
  };
  add(script);
  add(region);
  for (const auto& v : variants) add(v);
  for (const auto& e : extensions) add(e);
  add(private_use);
  return out;
}

std::optional<Tag> ParseTag(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::vector<std::string_view> parts = splitSubtags(s);
  for (auto p : parts) {
    // Every subtag must be 1–8 ASCII letters or digits; this alone rejects "C.UTF-8" and "bogus
    // tag".
    if (p.empty() || p.size() > 8 || !all(p, isAlnum)) return std::nullopt;
  }
  Tag t;
  size_t i = 0;
  // Language: 2–3 letters (with up to three extended language subtags) or 5–8 letters.
  std::string_view lang = parts[i];
  if (!all(lang, isAlpha) || lang.size() == 1 || lang.size() == 4) return std::nullopt;
  t.language = lower(lang);
  ++i;
  if (lang.size() <= 3) {
    // Up to three following 3-letter subtags join the language itself, so "zh-yue-HK" has the
    // language "zh-yue".
    for (int ext = 0; ext < 3 && i < parts.size() && parts[i].size() == 3 && all(parts[i], isAlpha);
         ++ext, ++i) {
      t.language += '-';
      t.language += lower(parts[i]);
    }
  }
  if (i < parts.size() && parts[i].size() == 4 && all(parts[i], isAlpha)) {
    t.script = lower(parts[i]);
    t.script[0] = static_cast<char>(t.script[0] - 'a' + 'A');
    ++i;
  }
  if (i < parts.size() && ((parts[i].size() == 2 && all(parts[i], isAlpha)) ||
                           (parts[i].size() == 3 && all(parts[i], isDigit)))) {
    t.region = upper(parts[i]);
    ++i;
  }
  while (i < parts.size()) {
    std::string_view p = parts[i];
    // Variants are 5–8 characters long, or 4 characters starting with a digit ("1996"); a repeated
    // variant makes the tag invalid.
    bool variant = (p.size() >= 5) || (p.size() == 4 && isDigit(p[0]));
    if (!variant) break;
    std::string v = lower(p);
    if (std::find(t.variants.begin(), t.variants.end(), v) != t.variants.end()) return std::nullopt;
    t.variants.push_back(std::move(v));
    ++i;
  }
  // Each extension is a singleton other than "x" followed by subtags of 2–8 characters, and it
  // needs at least one of them ("en-u" fails). The next 1-character subtag ends the extension.
  while (i < parts.size() && parts[i].size() == 1) {
    std::string singleton = lower(parts[i]);
    if (singleton == "x") break;
    for (const auto& e : t.extensions) {
      if (e[0] == singleton[0]) return std::nullopt;  // a singleton may appear once
    }
    std::string ext = singleton;
    ++i;
    size_t start = i;
    while (i < parts.size() && parts[i].size() >= 2) {
      ext += '-';
      ext += lower(parts[i]);
      ++i;
    }
    if (i == start) return std::nullopt;
    t.extensions.push_back(std::move(ext));
  }
  // Singletons are unique, so sorting the strings orders the extensions by singleton: "u-nu-latn",
  // "a-bcd" become "a-bcd", "u-nu-latn".
  std::sort(t.extensions.begin(), t.extensions.end());
  if (i < parts.size()) {
    // What remains must be "x" plus at least one subtag; any other leftover, such as the second
    // script in "zh-Hant-Hans", rejects the tag.
    if (lower(parts[i]) != "x" || i + 1 == parts.size()) return std::nullopt;
    t.private_use = "x";
    for (++i; i < parts.size(); ++i) {
      t.private_use += '-';
      t.private_use += lower(parts[i]);
    }
  }
  return t;
}

std::optional<std::string_view> LikelySubtags(std::string_view key) {
  return lookup(cldr::kLikelySubtags, key);
}

Tag Maximize(Tag t) {
  if (t.language.empty()) t.language = "und";
  if (t.language != "und" && !t.script.empty() && !t.region.empty()) return t;
  // Builds one key from the candidate language and the requested subtags; a match fills only the
  // fields that are still empty, so subtags the caller gave are kept.
  auto tryKey = [&t](const std::string& lang, bool script, bool region) -> bool {
    if ((script && t.script.empty()) || (region && t.region.empty())) return false;
    std::string key = lang;
    if (script) key += "-" + t.script;
    if (region) key += "-" + t.region;
    auto found = LikelySubtags(key);
    if (!found) return false;
    auto parsed = ParseTag(*found);
    if (!parsed) return false;
    if (t.language == "und") t.language = parsed->language;
    if (t.script.empty()) t.script = parsed->script;
    if (t.region.empty()) t.region = parsed->region;
    return true;
  };
  // Keys go from most to least specific, first with the tag's own language and then with "und".
  // For "zh-TW" the script is empty, so the first key is skipped and "zh-TW" comes next. When
  // nothing matches, only "und" has been filled in.
  for (const std::string& lang : {t.language, std::string("und")}) {
    if (tryKey(lang, true, true) || tryKey(lang, false, true) || tryKey(lang, true, false) ||
        tryKey(lang, false, false)) {
      return t;
    }
  }
  return t;
}

std::vector<std::string> Chain(std::string_view tag) {
  std::vector<std::string> out;
  auto parsed = ParseTag(tag);
  if (!parsed) return out;
  parsed->private_use.clear();
  std::string cur = parsed->String();
  // Stops when Parent returns empty or after 8 entries, which also bounds the loop if the parent
  // table ever cycles.
  while (!cur.empty() && out.size() < 8) {
    out.push_back(cur);
    cur = Parent(cur);
  }
  return out;
}

}  // namespace internal

std::string Normalize(std::string_view tag) {
  // Failures are cached too, as an empty string, so a repeated bad tag is not parsed again.
  if (auto hit = normalizeCache().Get(tag)) return *hit;
  auto parsed = internal::ParseTag(tag);
  std::string out = parsed ? parsed->String() : std::string();
  normalizeCache().Put(tag, out);
  return out;
}

std::string Parent(std::string_view tag) {
  auto parsed = internal::ParseTag(tag);
  if (!parsed) return {};
  internal::Tag t = std::move(*parsed);
  t.private_use.clear();
  std::string canonical = t.String();
  // The parent table takes precedence over truncation and is keyed by the canonical tag without
  // private use: "en-US-x-foo" is looked up as "en-US".
  if (auto p = lookup(cldr::kParentLocales, canonical)) return std::string(*p);
  // Otherwise the last subtag goes: the highest-sorted extension, then the last variant, the
  // region and the script; a bare language has no parent.
  if (!t.extensions.empty()) {
    t.extensions.pop_back();
  } else if (!t.variants.empty()) {
    t.variants.pop_back();
  } else if (!t.region.empty()) {
    t.region.clear();
  } else if (!t.script.empty()) {
    // Text in a language's unusual script does not fall back to its usual one.
    if (t.script != defaultScript(t.language)) return {};
    // A script that is the language's likely one is dropped: "zh-Hans" becomes "zh", because "zh"
    // maximizes to Hans.
    t.script.clear();
  } else {
    return {};
  }
  return t.String();
}

bool IsPseudo(std::string_view tag) {
  auto parsed = internal::ParseTag(tag);
  if (!parsed) return false;
  parsed->private_use.clear();
  // The comparison uses the canonical form, so case and underscores are ignored ("ar_xb" passes)
  // and so is private use, but any variant or extension makes the tag not pseudo.
  std::string s = parsed->String();
  return s == "en-XA" || s == "ar-XB";
}

TextDirection Direction(std::string_view tag) {
  auto parsed = internal::ParseTag(tag);
  if (!parsed) return TextDirection::kLeftToRight;
  // The pseudo locales are decided before the table lookup: "ar-XB" with no explicit script is
  // right to left, and "en-XA" is left to right.
  if (parsed->language == "ar" && parsed->region == "XB" && parsed->script.empty()) {
    return TextDirection::kRightToLeft;
  }
  if (parsed->region == "XA" && parsed->language == "en") return TextDirection::kLeftToRight;
  std::string script = internal::Maximize(std::move(*parsed)).script;
  // Any other tag takes the direction of its maximized script; kRightToLeftScripts must be sorted
  // for binary_search.
  bool rtl = std::binary_search(cldr::kRightToLeftScripts.begin(), cldr::kRightToLeftScripts.end(),
                                std::string_view(script));
  return rtl ? TextDirection::kRightToLeft : TextDirection::kLeftToRight;
}

}  // namespace weft::i18n
