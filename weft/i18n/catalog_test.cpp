/*
 * Exercises catalogs through their public functions: creation and naming errors, language order
 * and Add, tolerant loading, fallback along chains, the locale function, the formatting locale,
 * pseudo locales, registration and cache invalidation. Each test starts and ends with an empty
 * registry and no locale function, since both are process-wide.
 */
#include "weft/i18n/catalog.h"

#include <gtest/gtest.h>

#include "weft/i18n/test_files.h"

namespace weft::i18n {
namespace {

using testing::Files;

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    internal::ResetRegistryForTesting();
    SetLocaleFunc(nullptr);
  }
  void TearDown() override {
    internal::ResetRegistryForTesting();
    SetLocaleFunc(nullptr);
  }

  // Records a failure without aborting and returns null, so tests follow with ASSERT_TRUE.
  static std::shared_ptr<Catalog> Must(base::Result<std::shared_ptr<Catalog>> c) {
    if (!c) ADD_FAILURE() << c.error().Message();
    return c ? *c : nullptr;
  }
};

// Each case must fail with exactly this text; the last shows the error names the normalised
// source, zh-Hans.
TEST_F(CatalogTest, CreationErrors) {
  struct Case {
    std::map<std::string, std::string> files;
    const char* source;
    const char* want;
  } cases[] = {
      {{{"en.json", "{}"}}, "", "i18n: the source language \"\" is not a language"},
      {{{"en.json", "{}"}}, "en-XA", "i18n: the source language \"en-XA\" is not a language"},
      {{{"en.json", "{}"}}, "no such", "i18n: the source language \"no such\" is not a language"},
      {{{"en.json", "{}"}, {"zh_Hans.json", "{}"}},
       "en",
       "i18n: zh_Hans.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {"EN-gb.json", "{}"}},
       "en",
       "i18n: EN-gb.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {{{"en.json", "{}"}, {"en-XA.json", "{}"}},
       "en",
       "i18n: en-XA.json: the pseudo locales come from the source language and have no files"},
      {{{"de.json", "{}"}},
       "en",
       "i18n: the catalog has no en.json, the messages of its source language"},
      {{}, "zh-hans", "i18n: the catalog has no zh-Hans.json, the messages of its source language"},
  };
  for (const auto& c : cases) {
    auto cat = NewCatalog(Files(c.files), c.source);
    ASSERT_FALSE(cat) << c.want;
    EXPECT_EQ(cat.error().Message(), c.want);
  }
  // Empty names and names with a dot, an at sign or a blank are all refused.
  for (const char* ns : {"", "a.b", "a@b", "a b"}) {
    auto cat = NewLibraryCatalog(ns, Files({{"en.json", "{}"}}), "en");
    ASSERT_FALSE(cat) << ns;
    EXPECT_EQ(cat.error().Message(), "i18n: \"" + std::string(ns) + "\" is not a namespace");
  }
}

TEST_F(CatalogTest, LanguagesSourceFirstThenSortedAndAddMerges) {
  // notes.txt is ignored, and en comes first though the files list it second.
  auto cat = Must(NewCatalog(
      Files({{"fr.json", "{}"}, {"en.json", "{}"}, {"de.json", "{}"}, {"notes.txt", "x"}}), "en"));
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->Langs(), (std::vector<std::string>{"en", "de", "fr"}));
  ASSERT_TRUE(cat->Add(Files({{"zh-Hant.json", "{}"}, {"ca.json", "{}"}})));
  EXPECT_EQ(cat->Langs(), (std::vector<std::string>{"en", "ca", "de", "fr", "zh-Hant"}));

  // The failed Adds below leave the count at five.
  auto dup = cat->Add(Files({{"de.json", "{}"}}));
  ASSERT_FALSE(dup);
  EXPECT_EQ(dup.error().Message(), "i18n: the catalog has de already");
  auto bad = cat->Add(Files({{"pt_BR.json", "{}"}}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            "i18n: pt_BR.json is not named after a BCP 47 tag, as en.json or zh-Hant.json");
  EXPECT_EQ(cat->Langs().size(), 5u);
}

TEST_F(CatalogTest, LoadingSkipsWhatIsNotAValidMessage) {
  // @-keys, numbers, booleans, arrays and the unparsable "{unclosed" all drop out, so formatting
  // them returns the key.
  auto cat = Must(NewCatalog(Files({{"en.json", R"({
      "@meta": "skipped",
      "@@locale": "en",
      "count": 42,
      "flag": true,
      "list": ["a"],
      "broken": "{unclosed",
      "good": "Good {x}"
    })"},
                                    {"de.json", "not json"},
                                    {"fr.json", R"(["an array"])"},
                                    {"it.json", R"({"good": "Buono"})"}},
                                   "it.json"),
                             "en"));
  ASSERT_TRUE(cat);
  EXPECT_EQ(cat->Format("en", "good", {{"x", 1}}), "Good 1");
  for (const char* key : {"@meta", "@@locale", "count", "flag", "list", "broken", "missing"}) {
    EXPECT_EQ(cat->Format("en", key), key);
  }
  // A malformed or unreadable file behaves as an empty one: the source answers.
  EXPECT_EQ(cat->Format("de", "good", {{"x", 2}}), "Good 2");
  EXPECT_EQ(cat->Format("fr", "good", {{"x", 3}}), "Good 3");
  EXPECT_EQ(cat->Format("it", "good", {{"x", 4}}), "Good 4");
}

TEST_F(CatalogTest, FallbackAlongChainsAndMatches) {
  auto cat = Must(NewCatalog(Files({
                                 {"en.json", R"({"color": "color", "hello": "Hello"})"},
                                 {"en-001.json", R"({"color": "colour"})"},
                                 {"zh-Hans.json", R"({"hello": "你好"})"},
                                 {"zh-Hant.json", R"({"hello": "妳好"})"},
                                 {"es-419.json", R"j({"hello": "Hola (419)"})j"},
                             }),
                             "en"));
  ASSERT_TRUE(cat);
  // Tags without a file reach one through chains or Match; anything else, including an empty or
  // unusable tag, ends at the source, and an unknown key comes back as is.
  struct Case {
    const char* locale;
    const char* key;
    const char* want;
  } cases[] = {
      {"en-AU", "color", "colour"},  // en-AU → en-001
      {"en-US", "color", "color"},
      {"en-AU", "hello", "Hello"},
      {"zh-TW", "hello", "妳好"},
      {"zh-HK", "hello", "妳好"},  // matched to zh-Hant
      {"zh", "hello", "你好"},
      {"zh-Hant", "color", "color"},  // not in zh-Hant: the
                                      // source
      {"es-MX", "hello", "Hola (419)"},
      {"fr", "hello", "Hello"},
      {"", "hello", "Hello"},
      {"bogus tag!", "hello", "Hello"},
      {"fr", "nowhere", "nowhere"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cat->Format(c.locale, c.key), c.want) << c.locale << " " << c.key;
  }
}

TEST_F(CatalogTest, FormatUsesTheLocaleFuncWhenNoLocaleIsGiven) {
  auto cat = Must(
      NewCatalog(Files({{"en.json", R"({"hi": "Hi"})"}, {"de.json", R"({"hi": "Hallo"})"}}), "en"));
  ASSERT_TRUE(cat);
  // Without a locale function the empty locale falls to the source.
  EXPECT_EQ(cat->Format("", "hi"), "Hi");
  // de-AT has no file of its own but reaches de.json.
  SetLocaleFunc([] { return std::string("de-AT"); });
  EXPECT_EQ(cat->Format("", "hi"), "Hallo");
  // An explicit locale overrides the function.
  EXPECT_EQ(cat->Format("en", "hi"), "Hi");
}

TEST_F(CatalogTest, MessagesFormatForTheRequestedLocale) {
  // One English message; only the formatting locale differs between the two calls.
  auto cat = Must(NewCatalog(
      Files({{"en.json", R"({"n": "{n, number} {n, plural, one {item} other {items}}"})"}}), "en"));
  ASSERT_TRUE(cat);
  // The English text, with German separators and rules for a German reader.
  EXPECT_EQ(cat->Format("de", "n", {{"n", 1234.5}}), "1.234,5 items");
  EXPECT_EQ(cat->Format("en", "n", {{"n", 1}}), "1 item");
}

TEST_F(CatalogTest, PseudoLocalesTransformTheSourceLanguage) {
  // en-XA ignores en-GB.json and transforms the source text; ar-XB wraps it in right-to-left
  // marks.
  auto cat = Must(NewCatalog(Files({{"en.json", R"({"greet": "Hello {name}"})"},
                                    {"en-GB.json", R"({"greet": "Good day {name}"})"}}),
                             "en"));
  ASSERT_TRUE(cat);
  std::string xa = cat->Format("en-XA", "greet", {{"name", "Bob"}});
  EXPECT_TRUE(xa.starts_with("[Ĥéļļö Bob")) << xa;  // argument values stay as they are
  EXPECT_TRUE(xa.ends_with("]")) << xa;
  // "Ĥéļļö Bob" is 9 characters; padding adds about two fifths.
  EXPECT_EQ(xa, "[Ĥéļļö Bob one]");
  EXPECT_EQ(cat->Format("ar-XB", "greet", {{"name", "Bob"}}), "\u200fHello Bob\u200f");

  // A pseudo locale works from any source language, here zh-Hans.
  auto zh = Must(NewCatalog(Files({{"zh-Hans.json", R"({"k": "中文"})"}}), "zh-Hans"));
  EXPECT_EQ(zh->Format("en-XA", "k"), "[中文 ]");
}

TEST_F(CatalogTest, RegisterDeclaresLanguagesOnce) {
  // a declares fr then de, source first; the second Register is a no-op and b adds only en.
  auto a = Must(NewCatalog(Files({{"de.json", "{}"}, {"fr.json", "{}"}}), "fr"));
  auto b = Must(NewCatalog(Files({{"en.json", "{}"}, {"de.json", "{}"}}), "en"));
  Register(a);
  Register(a);
  Register(b);
  EXPECT_EQ(Languages(), (std::vector<std::string>{"fr", "de", "en"}));
  // Add on a registered catalog declares its new language.
  ASSERT_TRUE(b->Add(Files({{"ja.json", "{}"}})));
  EXPECT_EQ(Languages(), (std::vector<std::string>{"fr", "de", "en", "ja"}));
}

TEST_F(CatalogTest, AddAndRegisterInvalidateCachedTexts) {
  auto cat = Must(NewCatalog(Files({{"en.json", R"({"k": "English"})"}}), "en"));
  ASSERT_TRUE(cat);
  // This text is cached, so the next Format sees Deutsch only because Add bumped the version.
  EXPECT_EQ(cat->Format("de", "k"), "English");
  ASSERT_TRUE(cat->Add(Files({{"de.json", R"({"k": "Deutsch"})"}})));
  EXPECT_EQ(cat->Format("de", "k"), "Deutsch");

  auto lib = Must(NewLibraryCatalog("lib", Files({{"en.json", R"({"k": "Library"})"}}), "en"));
  EXPECT_EQ(lib->Format("en", "k"), "Library");
  // Registering an application catalog with lib.k overrides the library's cached text.
  Register(Must(NewCatalog(Files({{"en.json", R"({"lib.k": "Application"})"}}), "en")));
  EXPECT_EQ(lib->Format("en", "k"), "Application");
}

TEST_F(CatalogTest, LibraryCatalogCannotBeRegistered) {
  auto lib = Must(NewLibraryCatalog("weft", Files({{"en.json", "{}"}}), "en"));
  ASSERT_TRUE(lib);
  // Register stops the program, so it runs in a death test.
  EXPECT_DEATH(Register(lib), "i18n: Register of the catalog of a library, namespace weft");
}

TEST_F(CatalogTest, ManyArgumentFreeTextsStayCorrectPastTheCacheLimit) {
  // 5000 keys, more than the 4096 texts a catalog keeps cached.
  std::string json = "{";
  for (int i = 0; i < 5000; ++i) {
    if (i) json += ",";
    json += "\"k" + std::to_string(i) + "\": \"v" + std::to_string(i) + "\"";
  }
  json += "}";
  auto cat = Must(NewCatalog(Files({{"en.json", json}}), "en"));
  ASSERT_TRUE(cat);
  // The second round repeats the first round's keys and must get the same texts whether they come
  // from the cache or a fresh lookup.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 5000; i += 7) {
      ASSERT_EQ(cat->Format("en", "k" + std::to_string(i)), "v" + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace weft::i18n
