/*
 * Picks the closest available locale for a list of wanted tags. Each tag is normalised, parsed and
 * maximised with likely subtags to language, script and region; distance adds a per-level cost
 * from the CLDR match rules for each level that differs, and matchUncached scores every wanted and
 * available pair with a penalty for later wishes, dropping pairs at or above the threshold.
 * MatchData is built once from the generated tables and only read afterwards; Match memoises
 * results under a mutex, keyed by both lists as written.
 */
#include "weft/i18n/match.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "weft/i18n/cldr_data.h"
#include "weft/i18n/tag.h"

namespace weft::i18n {
namespace {

// A distance at or above this means the languages are not interchangeable
// (a different script is 50 on its own).
constexpr int kThreshold = 50;
// Each step down the user's list of preferred languages costs as much as a
// regional difference, so a close match for the first choice beats an exact
// match for the second only when it is closer than that.
constexpr int kDemotionPerWanted = 5;

struct Lsr {
  std::string language, script, region;
  bool operator==(const Lsr&) const = default;
};

// Yields nullopt for an unparsable tag, otherwise the maximised language, script and region.
std::optional<Lsr> maximized(std::string_view tag) {
  auto parsed = internal::ParseTag(tag);
  if (!parsed) return std::nullopt;
  internal::Tag t = internal::Maximize(std::move(*parsed));
  return Lsr{t.language, t.script, t.region};
}

struct Pattern {
  std::vector<std::string> fields;  // language, script, region patterns
};

struct Rule {
  Pattern desired, supported;
  int distance;
  bool oneway;
};

class MatchData {
 public:
  MatchData() {
    for (const auto& v : cldr::kMatchVariables) {
      // operator[] creates the entry, so a variable with an empty value still exists with an empty
      // set.
      std::set<std::string, std::less<>>& regions = variables_[std::string(v.key)];
      std::string_view rest = v.value;
      while (!rest.empty()) {
        size_t sp = rest.find(' ');
        regions.emplace(rest.substr(0, sp));
        rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
      }
    }
    for (const auto& r : cldr::kMatchRules) {
      Rule rule{split(r.desired), split(r.supported), r.distance, r.oneway};
      // Rules are grouped by the field count of their desired pattern, giving level 0, 1 or 2;
      // split always yields at least one field, so the index is never negative, and file order is
      // kept within each level.
      rules_[rule.desired.fields.size() - 1].push_back(std::move(rule));
    }
    for (auto p : cldr::kParadigmLocales) {
      // Stored maximised so IsParadigm can compare them directly with maximised candidates.
      if (auto lsr = maximized(p)) paradigms_.push_back(*lsr);
    }
  }

  // Distance at one level (0 language, 1 script, 2 region) between two
  // maximised tags whose subtags at that level differ.
  int LevelDistance(int level, const Lsr& d, const Lsr& s) const {
    std::string_view dv[3] = {d.language, d.script, d.region};
    std::string_view sv[3] = {s.language, s.script, s.region};
    for (const Rule& r : rules_[level]) {
      // Fields 0 through level must all match, so a region rule also constrains language and
      // script.
      if (matches(r.desired, dv, level) && matches(r.supported, sv, level)) return r.distance;
      // A two-way rule is also tried with desired and supported swapped.
      if (!r.oneway && matches(r.desired, sv, level) && matches(r.supported, dv, level)) {
        return r.distance;
      }
    }
    // Costs when no rule matches: 80 for language, 50 for script, 4 for region; 50 alone reaches
    // kThreshold, so an unruled script difference is always rejected.
    return level == 0 ? 80 : level == 1 ? 50 : 4;
  }

  bool IsParadigm(const Lsr& l) const {
    return std::find(paradigms_.begin(), paradigms_.end(), l) != paradigms_.end();
  }

 private:
  static Pattern split(std::string_view s) {
    Pattern p;
    size_t start = 0;
    // Running to s.size() inclusive emits the last field: "en-*-$enUS" gives "en", "*", "$enUS".
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == '-') {
        p.fields.emplace_back(s.substr(start, i - start));
        start = i + 1;
      }
    }
    return p;
  }

  bool fieldMatches(const std::string& pattern, std::string_view value) const {
    if (pattern == "*") return true;
    if (!pattern.empty() && pattern[0] == '$') {
      // "$!name" looks up "$name" and inverts the result; an unknown variable contains nothing, so
      // its negation matches every value.
      bool negate = pattern.size() > 1 && pattern[1] == '!';
      std::string name = negate ? "$" + pattern.substr(2) : pattern;
      auto it = variables_.find(name);
      bool in = it != variables_.end() && it->second.count(value) > 0;
      return in != negate;
    }
    return pattern == value;
  }

  bool matches(const Pattern& p, const std::string_view* values, int level) const {
    for (int i = 0; i <= level; ++i) {
      if (!fieldMatches(p.fields[i], values[i])) return false;
    }
    return true;
  }

  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> variables_;
  std::vector<Rule> rules_[3];
  std::vector<Lsr> paradigms_;
};

const MatchData& matchData() {
  static const MatchData data;
  return data;
}

// Only levels whose subtags differ add cost; en-US against en-GB differs only in region, and the
// test expects 5.
int distance(const Lsr& d, const Lsr& s) {
  const MatchData& data = matchData();
  int total = 0;
  if (d.language != s.language) total += data.LevelDistance(0, d, s);
  if (d.script != s.script) total += data.LevelDistance(1, d, s);
  if (d.region != s.region) total += data.LevelDistance(2, d, s);
  return total;
}

std::string matchUncached(std::span<const std::string> wanted,
                          std::span<const std::string> available) {
  struct Candidate {
    std::string normalized;
    Lsr lsr;
    bool paradigm;
  };
  std::vector<std::optional<Candidate>> supported;
  for (const auto& a : available) {
    std::string n = Normalize(a);
    // Unusable entries keep a nullopt slot so index j still refers to available[j].
    auto lsr = n.empty() ? std::nullopt : maximized(n);
    if (!lsr) {
      supported.emplace_back();
      continue;
    }
    bool paradigm = matchData().IsParadigm(*lsr);
    supported.push_back(Candidate{std::move(n), std::move(*lsr), paradigm});
  }
  // Ranked by score, then an exact tag, then a paradigm locale, then list order.
  struct Best {
    int score;
    bool exact;
    bool paradigm;
    size_t index;
  };
  std::optional<Best> best;
  int position = 0;
  for (const auto& w : wanted) {
    std::string n = Normalize(w);
    auto d = n.empty() ? std::nullopt : maximized(n);
    if (!d) continue;
    for (size_t j = 0; j < supported.size(); ++j) {
      if (!supported[j]) continue;
      int dist = distance(*d, supported[j]->lsr);
      if (dist >= kThreshold) continue;
      // Score is distance plus 5 per earlier wish: a first wish at region distance 4 scores 4 and
      // beats an exact match for the second wish, which scores 5.
      Best b{dist + position * kDemotionPerWanted, supported[j]->normalized == n,
             supported[j]->paradigm, j};
      // On equal scores an exact tag beats an inexact one, then a paradigm beats a non-paradigm
      // (false orders before true); a full tie keeps the earlier pair, that is the earlier wish
      // and then the earlier available entry.
      if (!best || b.score < best->score ||
          (b.score == best->score &&
           std::tie(best->exact, best->paradigm) < std::tie(b.exact, b.paradigm))) {
        best = b;
      }
    }
    ++position;
  }
  // The entry is returned as written in available, not normalised.
  return best ? available[best->index] : std::string();
}

class MatchMemo {
 public:
  std::optional<std::string> Get(const std::string& key) {
    std::lock_guard lock(mu_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  void Put(std::string key, std::string value) {
    std::lock_guard lock(mu_);
    // Once 256 entries are held the whole memo is cleared rather than evicting one entry.
    if (map_.size() >= 256) map_.clear();
    map_.emplace(std::move(key), std::move(value));
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> map_;
};

}  // namespace

std::string Match(std::span<const std::string> wanted, std::span<const std::string> available) {
  static MatchMemo memo;
  std::string key;
  // The key uses the raw strings, so "EN" and "en" are cached separately, which keeps each result
  // as written in its own available list.
  for (const auto& w : wanted) key += w + ',';
  key += '|';
  for (const auto& a : available) key += a + ',';
  if (auto hit = memo.Get(key)) return *hit;
  std::string result = matchUncached(wanted, available);
  memo.Put(std::move(key), result);
  return result;
}

std::string Match(std::string_view wanted, std::span<const std::string> available) {
  std::string w(wanted);
  // A one-element span over the local copy, which lives until the call returns.
  return Match(std::span<const std::string>(&w, 1), available);
}

namespace internal {
int MatchDistance(std::string_view desired, std::string_view supported) {
  auto d = maximized(Normalize(desired));
  auto s = maximized(Normalize(supported));
  // 1000 for an unparsable tag, far above kThreshold.
  if (!d || !s) return 1000;
  return distance(*d, *s);
}
}  // namespace internal

}  // namespace weft::i18n
