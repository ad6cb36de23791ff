// Message catalogs: one flat JSON file of key → ICU message per language,
// looked up along CLDR fallback chains. Application catalogs are registered
// process-wide; a library catalog (the framework's, namespace "weft") lets the
// registered application catalogs override its texts with "<namespace>.<key>".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "weft/i18n/file_system.h"
#include "weft/i18n/value.h"

namespace weft::i18n {

struct Message;

class Catalog {
 public:
  struct Private;  // construction goes through NewCatalog / NewLibraryCatalog
  Catalog(const Private&, std::string source, std::string ns);
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  const std::string& Source() const { return source_; }
  const std::string& Namespace() const { return namespace_; }
  // The source language first, then the others in sorted order.
  std::vector<std::string> Langs() const;

  // Adds the language files of another file system.
  base::Status Add(std::shared_ptr<const FileSystem> fs);

  // The message of `key` formatted for `locale` (the current application
  // locale when empty), or the key itself when no catalog holds it.
  std::string Format(std::string_view locale, std::string_view key, const Args& args = {}) const;

 private:
  struct LangFile;
  struct LangSet {
    std::vector<std::string> langs;
    std::vector<std::shared_ptr<LangFile>> files;  // parallel to langs
    LangFile* Find(std::string_view tag) const;
  };

  const Message* lookup(std::string_view lang, std::string_view key) const;
  std::vector<std::string> candidates(const std::string& locale,
                                      const std::vector<const Catalog*>& sources,
                                      uint64_t version) const;
  std::shared_ptr<const LangSet> langSet() const;
  void markRegistered() { registered_.store(true); }
  bool registered() const { return registered_.load(); }

  friend base::Result<std::shared_ptr<Catalog>> newCatalog(std::shared_ptr<const FileSystem>,
                                                           std::string_view, std::string);
  friend void Register(const std::shared_ptr<Catalog>& catalog);

  const std::string source_;
  const std::string namespace_;

  // Published whole; readers never see a half-merged set.
  std::shared_ptr<const LangSet> set_;
  mutable std::mutex set_mu_;  // guards the pointer only, held for a copy
  std::mutex add_mu_;          // serialises Add
  std::atomic<bool> registered_{false};

  mutable std::mutex candidates_mu_;
  mutable uint64_t candidates_version_ = 0;
  mutable std::unordered_map<std::string, std::vector<std::string>> candidates_;

  mutable std::shared_mutex texts_mu_;
  mutable uint64_t texts_version_ = 0;
  mutable std::unordered_map<std::string, std::string> texts_;
};

// A catalog over the "*.json" files of `fs`, each named after its normalised
// tag ("en.json", "zh-Hant.json"); `source` names the source language.
base::Result<std::shared_ptr<Catalog>> NewCatalog(std::shared_ptr<const FileSystem> fs,
                                                  std::string_view source);
// The catalog of a library; `ns` is a name without a dot, an at sign or a blank.
base::Result<std::shared_ptr<Catalog>> NewLibraryCatalog(std::string_view ns,
                                                         std::shared_ptr<const FileSystem> fs,
                                                         std::string_view source);

// Adds an application catalog to the registry (once) and declares its languages.
// Registering a library catalog is a programming error and stops the program.
void Register(const std::shared_ptr<Catalog>& catalog);

// The languages declared by registered catalogs, in registration order.
std::vector<std::string> Languages();

// Installs the function that answers the current application locale; Format
// calls it when no locale is given.
void SetLocaleFunc(std::function<std::string()> fn);

namespace internal {
// Empties the registry (tests only); caches notice through the version counter.
void ResetRegistryForTesting();
}  // namespace internal

}  // namespace weft::i18n
