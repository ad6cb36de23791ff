// Format runs on any thread while catalogs are added to and registered; run
// under ThreadSanitizer (the native-tsan preset) this also checks the locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "weft/i18n/catalog.h"
#include "weft/i18n/test_files.h"

namespace weft::i18n {
namespace {

TEST(Concurrency, FormatWhileAddingAndRegistering) {
  // The registry is reset at both ends so no application catalog from another test changes what
  // "k" formats to.
  internal::ResetRegistryForTesting();
  auto lib = NewLibraryCatalog(
      "lib",
      testing::Files(
          {{"en.json", R"({"k": "en", "n": "{n, plural, one {# one} other {# many}}"})"}}),
      "en");
  ASSERT_TRUE(lib);
  std::shared_ptr<Catalog> catalog = *lib;

  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  const char* locales[] = {"en", "de", "fr", "ja", "zh-Hans", "en-XA", ""};
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      // Each reader runs at least 200 iterations and keeps going until stop is set, so its reads
      // overlap the Add calls and the Register call even if the writer finishes first.
      for (int i = 0; !stop.load() || i < 200; ++i) {
        const char* loc = locales[(i + t) % 7];
        std::string k = catalog->Format(loc, "k");
        // Any language added so far is acceptable, as is "app" once the zh-Hans application
        // catalog overrides "lib.k", or a result starting with "[".
        bool k_ok =
            k == "en" || k == "de" || k == "fr" || k == "ja" || k == "app" || k.starts_with("[");
        std::string n = catalog->Format(loc, "n", {{"n", i % 3}});
        // Whichever catalog answers, the count i % 3 must appear in the plural text, so only the
        // digit is checked.
        bool n_ok = n.find(std::to_string(i % 3)) != std::string::npos;
        if (!k_ok || !n_ok) bad.fetch_add(1);
      }
    });
  }
  for (const char* lang : {"de", "fr", "ja"}) {
    std::string file = std::string(lang) + ".json";
    ASSERT_TRUE(catalog->Add(testing::Files({{file, "{\"k\": \"" + std::string(lang) + "\"}"}})));
    std::this_thread::yield();
  }
  auto app = NewCatalog(testing::Files({{"zh-Hans.json", R"({"lib.k": "app"})"}}), "zh-Hans");
  ASSERT_TRUE(app);
  // From here zh-Hans lookups of "k" are answered by the application's "lib.k", as checked after
  // the join.
  Register(*app);
  stop.store(true);
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(catalog->Format("de", "k"), "de");
  EXPECT_EQ(catalog->Format("zh-Hans", "k"), "app");
  internal::ResetRegistryForTesting();
}

}  // namespace
}  // namespace weft::i18n
