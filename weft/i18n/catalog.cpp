/*
 * Builds message catalogs from JSON language files and looks texts up along fallback chains.
 * newCatalog and Add check file names and publish a whole LangSet, source language first, whose
 * LangFile entries parse their file only on first lookup. Register adds application catalogs to a
 * process-wide Registry; each Register or Add bumps its version, which tags every catalog's
 * candidate and text caches so Format discards stale entries. Format resolves the locale, picks
 * the catalogs to ask, walks candidate languages in order and caches argument-free results.
 */
#include "weft/i18n/catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "weft/i18n/match.h"
#include "weft/i18n/message.h"
#include "weft/i18n/tag.h"

namespace weft::i18n {

// Defined only here, so code outside this file cannot build one and catalogs come only from
// newCatalog.
struct Catalog::Private {};

namespace {

// Argument-free texts kept per catalog before the cache starts over.
constexpr size_t kMaxCachedTexts = 4096;

// Go-style %q: the text in double quotes with quotes, backslashes and control
// characters escaped, so a blank or an empty name is visible in the message.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Unlike goQuote, newline and tab come out as \x0a and \x09, DEL is kept, and bytes above
      // 0x7f pass through because the cast makes them unsigned.
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[(c >> 4) & 0xf];
      out += kHex[c & 0xf];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Catalogs are replaced as a whole new vector under mu, so a Snapshot taken earlier can be
// iterated without the lock while Register appends.
struct Registry {
  std::mutex mu;
  std::shared_ptr<const std::vector<std::shared_ptr<Catalog>>> catalogs =
      std::make_shared<std::vector<std::shared_ptr<Catalog>>>();
  std::vector<std::string> languages;
  // Bumped by every Register and Add; caches tagged with an older value are stale.
  std::atomic<uint64_t> version{1};

  std::mutex locale_mu;
  std::shared_ptr<const std::function<std::string()>> locale_fn;

  // Appends only tags not yet present, in first-seen order; callers hold mu, as Register and Add
  // do.
  void Declare(const std::vector<std::string>& langs) {
    for (const auto& l : langs) {
      if (std::find(languages.begin(), languages.end(), l) == languages.end()) {
        languages.push_back(l);
      }
    }
  }

  // Copies only the pointer; a published vector is never changed afterwards.
  std::shared_ptr<const std::vector<std::shared_ptr<Catalog>>> Snapshot() {
    std::lock_guard lock(mu);
    return catalogs;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

struct LanguageFile {
  std::string tag;
  std::string name;
};

// The "*.json" files at the top of `fs`, checked against the naming rules.
base::Result<std::vector<LanguageFile>> languageFiles(const FileSystem& fs) {
  auto names = fs.List();
  if (!names) return base::Fail(base::Wrap("i18n: ", names.error()));
  std::vector<LanguageFile> out;
  for (const auto& name : *names) {
    // Skips other extensions and a bare ".json", whose tag would be empty.
    if (name.size() <= 5 || !name.ends_with(".json")) continue;
    std::string tag = name.substr(0, name.size() - 5);
    // The name must already be the normalised tag, so zh_Hans.json or EN-gb.json fail, and one bad
    // name fails the whole list.
    if (Normalize(tag) != tag) {
      return base::Fail("i18n: " + name +
                        " is not named after a BCP 47 tag, as en.json or zh-Hant.json");
    }
    if (IsPseudo(tag)) {
      return base::Fail("i18n: " + name +
                        ": the pseudo locales come from the source language and have no files");
    }
    out.push_back(LanguageFile{std::move(tag), name});
  }
  return out;
}

}  // namespace

// One language file, parsed on first use. Messages are immutable afterwards.
struct Catalog::LangFile {
  std::string tag;
  std::shared_ptr<const FileSystem> fs;
  std::string name;
  // call_once lets concurrent Find calls share one load; afterwards messages is only read.
  std::once_flag once;
  std::map<std::string, Message, std::less<>> messages;

  const Message* Find(std::string_view key) {
    std::call_once(once, [this] { load(); });
    auto it = messages.find(key);
    return it == messages.end() ? nullptr : &it->second;
  }

 private:
  // An unreadable or malformed file has no messages; entries that are not
  // strings or not valid messages are dropped one by one.
  void load() {
    auto data = fs->Read(name);
    if (!data) return;
    // Without exceptions, malformed input yields a discarded value instead of throwing.
    nlohmann::json doc = nlohmann::json::parse(*data, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    for (auto& [key, value] : doc.items()) {
      // Keys starting with @ are skipped, as are numbers, booleans, arrays and other non-strings.
      if (key.starts_with("@") || !value.is_string()) continue;
      auto parsed = ParseMessage(value.get_ref<const std::string&>());
      if (parsed) messages.insert_or_assign(key, std::move(*parsed));
    }
  }
};

Catalog::LangFile* Catalog::LangSet::Find(std::string_view tag) const {
  for (size_t i = 0; i < langs.size(); ++i) {
    if (langs[i] == tag) return files[i].get();
  }
  return nullptr;
}

Catalog::Catalog(const Private&, std::string source, std::string ns)
    : source_(std::move(source)), namespace_(std::move(ns)) {}

Catalog::~Catalog() = default;

std::shared_ptr<const Catalog::LangSet> Catalog::langSet() const {
  // The caller's copy keeps the set alive even if an Add publishes a new one meanwhile.
  std::lock_guard lock(set_mu_);
  return set_;
}

std::vector<std::string> Catalog::Langs() const { return langSet()->langs; }

base::Result<std::shared_ptr<Catalog>> newCatalog(std::shared_ptr<const FileSystem> fs,
                                                  std::string_view source, std::string ns) {
  // An empty result, as the tests get for "no such", or a pseudo tag is rejected; "zh-hans"
  // becomes "zh-Hans".
  std::string src = Normalize(source);
  if (src.empty() || IsPseudo(src)) {
    return base::Fail("i18n: the source language " + quote(source) + " is not a language");
  }
  auto files = languageFiles(*fs);
  if (!files) return base::Fail(files.error());
  auto set = std::make_shared<Catalog::LangSet>();
  // Pairs (tag != src, tag) put the source first, since false orders before true, then the rest
  // alphabetically: fr, en, de with source en become en, de, fr.
  std::sort(files->begin(), files->end(), [&src](const LanguageFile& a, const LanguageFile& b) {
    return std::make_pair(a.tag != src, a.tag) < std::make_pair(b.tag != src, b.tag);
  });
  if (files->empty() || (*files)[0].tag != src) {
    return base::Fail("i18n: the catalog has no " + src +
                      ".json, the messages of its source language");
  }
  for (auto& f : *files) {
    auto lf = std::make_shared<Catalog::LangFile>();
    lf->tag = f.tag;
    lf->fs = fs;
    lf->name = f.name;
    set->langs.push_back(f.tag);
    set->files.push_back(std::move(lf));
  }
  // set_ is assigned without set_mu_ because no other thread can see the catalog yet.
  auto catalog = std::make_shared<Catalog>(Catalog::Private{}, std::move(src), std::move(ns));
  catalog->set_ = std::move(set);
  return catalog;
}

base::Result<std::shared_ptr<Catalog>> NewCatalog(std::shared_ptr<const FileSystem> fs,
                                                  std::string_view source) {
  return newCatalog(std::move(fs), source, "");
}

base::Result<std::shared_ptr<Catalog>> NewLibraryCatalog(std::string_view ns,
                                                         std::shared_ptr<const FileSystem> fs,
                                                         std::string_view source) {
  // Rejects empty names and names holding a dot, an at sign or whitespace, before any file is
  // read.
  bool bad = ns.empty() || ns.find_first_of(".@ \t\r\n\f\v") != std::string_view::npos;
  if (bad) return base::Fail("i18n: " + quote(ns) + " is not a namespace");
  return newCatalog(std::move(fs), source, std::string(ns));
}

base::Status Catalog::Add(std::shared_ptr<const FileSystem> fs) {
  // add_mu_ keeps two Adds from both building on the same old set and one losing the other's
  // languages.
  auto files = languageFiles(*fs);
  if (!files) return base::Fail(files.error());
  std::lock_guard lock(add_mu_);
  std::shared_ptr<const LangSet> old = langSet();
  for (const auto& f : *files) {
    // Every check runs before anything is published, so a failing Add leaves the catalog
    // unchanged.
    if (old->Find(f.tag)) return base::Fail("i18n: the catalog has " + f.tag + " already");
  }
  std::vector<std::pair<std::string, std::shared_ptr<LangFile>>> merged;
  // Index 0, the source, is left out so it stays first after the sort below.
  for (size_t i = 1; i < old->langs.size(); ++i) merged.emplace_back(old->langs[i], old->files[i]);
  std::vector<std::string> added;
  for (auto& f : *files) {
    if (std::any_of(merged.begin(), merged.end(),
                    [&f](const auto& m) { return m.first == f.tag; })) {
      return base::Fail("i18n: the catalog has " + f.tag + " already");
    }
    auto lf = std::make_shared<LangFile>();
    lf->tag = f.tag;
    lf->fs = fs;
    lf->name = f.name;
    added.push_back(f.tag);
    merged.emplace_back(f.tag, std::move(lf));
  }
  // Old and new tags sort together: de, fr plus zh-Hant, ca give ca, de, fr, zh-Hant after the
  // source.
  std::sort(merged.begin(), merged.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  auto set = std::make_shared<LangSet>();
  set->langs.push_back(old->langs[0]);
  set->files.push_back(old->files[0]);
  for (auto& [tag, file] : merged) {
    set->langs.push_back(tag);
    set->files.push_back(std::move(file));
  }
  {
    std::lock_guard set_lock(set_mu_);
    set_ = std::move(set);
  }
  Registry& r = registry();
  {
    std::lock_guard reg_lock(r.mu);
    // Languages are declared only for a registered catalog, but the version is bumped either way,
    // so cached texts of this catalog and of libraries consulting it go stale.
    if (registered()) r.Declare(added);
    r.version.fetch_add(1);
  }
  return {};
}

void Register(const std::shared_ptr<Catalog>& catalog) {
  if (!catalog->Namespace().empty()) {
    base::Panic("i18n: Register of the catalog of a library, namespace " + catalog->Namespace());
  }
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  // Registering the same catalog pointer again changes nothing and bumps no version.
  for (const auto& c : *r.catalogs) {
    if (c == catalog) return;
  }
  // A fresh vector replaces the old, so Snapshot holders keep an unchanged list.
  auto next = std::make_shared<std::vector<std::shared_ptr<Catalog>>>(*r.catalogs);
  next->push_back(catalog);
  r.catalogs = std::move(next);
  catalog->markRegistered();
  r.Declare(catalog->Langs());
  r.version.fetch_add(1);
}

std::vector<std::string> Languages() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  return r.languages;
}

void SetLocaleFunc(std::function<std::string()> fn) {
  Registry& r = registry();
  // An empty function is stored as null, so Format treats it as no function; Format copies the
  // pointer and calls it outside locale_mu.
  auto p = fn ? std::make_shared<const std::function<std::string()>>(std::move(fn)) : nullptr;
  std::lock_guard lock(r.locale_mu);
  r.locale_fn = std::move(p);
}

namespace internal {
// Leaves the locale function and the registered flag of existing catalogs as they are.
void ResetRegistryForTesting() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.catalogs = std::make_shared<std::vector<std::shared_ptr<Catalog>>>();
  r.languages.clear();
  r.version.fetch_add(1);
}
}  // namespace internal

const Message* Catalog::lookup(std::string_view lang, std::string_view key) const {
  std::shared_ptr<const LangSet> set = langSet();
  // Language files outlive every set that holds them, and the catalog's
  // current set holds each of them, so the message stays valid.
  LangFile* f = set->Find(lang);
  // Null when this catalog has no file for lang or the file lacks the key.
  return f ? f->Find(key) : nullptr;
}

std::vector<std::string> Catalog::candidates(const std::string& locale,
                                             const std::vector<const Catalog*>& sources,
                                             uint64_t version) const {
  {
    std::lock_guard lock(candidates_mu_);
    if (candidates_version_ == version) {
      auto it = candidates_.find(locale);
      if (it != candidates_.end()) return it->second;
    }
  }
  std::vector<std::string> out;
  auto add = [&out](const std::vector<std::string>& chain) {
    for (const auto& t : chain) {
      if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
  };
  bool pseudo = IsPseudo(locale);
  // A pseudo locale shows the source language's texts, transformed.
  if (!locale.empty() && !pseudo) {
    // add keeps only the first occurrence of each tag, so position in out is precedence.
    add(internal::Chain(locale));
    for (const Catalog* s : sources) {
      std::vector<std::string> langs = s->Langs();
      // A source holding the exact locale is covered by the chain above; others add the chain of
      // their best Match, if any, which is how zh-HK reaches zh-Hant.
      if (std::find(langs.begin(), langs.end(), locale) != langs.end()) continue;
      std::string m = Match(locale, langs);
      if (!m.empty()) add(internal::Chain(m));
    }
  }
  // More than one source means a library with registered applications; the first application's
  // source language then comes before the library's own.
  if (sources.size() > 1) add(internal::Chain(sources[0]->Source()));
  add(internal::Chain(source_));
  std::lock_guard lock(candidates_mu_);
  // An older cache is cleared and adopted; a newer one is left alone and this result goes
  // uncached.
  if (candidates_version_ != version) {
    if (candidates_version_ > version) return out;  // computed against an older registry
    candidates_.clear();
    candidates_version_ = version;
  }
  candidates_.emplace(locale, out);
  return out;
}

std::string Catalog::Format(std::string_view requested, std::string_view key,
                            const Args& args) const {
  Registry& r = registry();
  std::string locale;
  // An explicit locale beats the locale function; with neither, locale stays empty and only source
  // chains are tried.
  if (!requested.empty()) {
    locale = Normalize(requested);
  } else {
    std::shared_ptr<const std::function<std::string()>> fn;
    {
      std::lock_guard lock(r.locale_mu);
      fn = r.locale_fn;
    }
    if (fn) locale = Normalize((*fn)());
  }
  // Read once before any lookup, so a result computed while the registry changes is filed under
  // the older version and dropped later.
  uint64_t version = r.version.load();
  std::string cache_key;
  if (args.empty()) {
    cache_key = locale;
    // The NUL separator keeps ("a", "bc") and ("ab", "c") from sharing a key.
    cache_key += '\0';
    cache_key += key;
    std::shared_lock lock(texts_mu_);
    if (texts_version_ == version) {
      auto it = texts_.find(cache_key);
      if (it != texts_.end()) return it->second;
    }
  }

  // Sources: an application catalog answers alone; a library asks the
  // registered applications for "<namespace>.<key>" first, then itself.
  std::vector<const Catalog*> sources;
  std::vector<std::string> keys;
  std::shared_ptr<const std::vector<std::shared_ptr<Catalog>>> registered;
  if (!namespace_.empty()) {
    registered = r.Snapshot();
    std::string prefixed = namespace_ + "." + std::string(key);
    for (const auto& c : *registered) {
      sources.push_back(c.get());
      keys.push_back(prefixed);
    }
  }
  sources.push_back(this);
  keys.emplace_back(key);

  std::string text;
  bool found = false;
  // Candidates are the outer loop, so an earlier language wins over a later one; within one
  // language an application's "<namespace>.<key>" wins over the library's own key.
  for (const std::string& candidate : candidates(locale, sources, version)) {
    for (size_t i = 0; i < sources.size() && !found; ++i) {
      if (const Message* m = sources[i]->lookup(candidate, keys[i])) {
        // Formats for the requested locale when there is one, else for the language that answered;
        // the tests get German separators on English text for "de".
        text = FormatMessage(*m, locale.empty() ? std::string_view(candidate) : locale, args);
        found = true;
      }
    }
    if (found) break;
  }
  if (!found) text.assign(key);

  if (args.empty()) {
    std::unique_lock lock(texts_mu_);
    // A version change or a full cache clears everything: with 4096 entries stored, the next miss
    // empties the map and stores one.
    if (texts_version_ != version || texts_.size() >= kMaxCachedTexts) {
      if (texts_version_ > version) return text;  // a newer registry already owns the cache
      texts_.clear();
      texts_version_ = version;
    }
    texts_.emplace(std::move(cache_key), text);
  }
  return text;
}

}  // namespace weft::i18n
