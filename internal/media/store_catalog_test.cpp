/*
 * Tests packageVersion against a table and fetches the catalog from a fake store. Those tests
 * check how the fixture is walked, which request is sent, and the errors for an empty catalog, a
 * bad field type, broken JSON, an HTTP status and an unreachable server. Each TEST_F gets a fresh
 * FakeStore through FakeStoreTest and is skipped when no HTTPS test server can run.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/media/testing/fake_store.h"
#include "internal/media/testing/fake_store_test.h"

namespace lumio::media {
namespace {

TEST(PackageVersionTest, Folds16BitFields) {
  struct Case {
    const char* name;
    uint64_t want;
  } cases[] = {
      {"Microsoft.HEVCVideoExtension_2.2.9.0_x64__8wekyb3d8bbwe", 0x0002000200090000},
      {"P_1.2.3.4", 0x0001000200030004},
      {"P_1.2.3", 0x000100020003},            // three parts: below any 1.2.3.x
      {"P_1.2.3.4.5", 0x0001000200030000},    // the fourth part "4.5" is not a number
      {"P_70000.1.0.0", 0xFFFF000100000000},  // above 16 bits: 65535
      {"P_99999999999999999999.0.0.0", 0xFFFF000000000000},
      {"P_x.-1.+2.0", 0},
      {"P__", 0},
      {"NoVersion", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(packageVersion(c.name), c.want) << c.name;
  // Each field has its own 16-bit slot, so a higher build outranks any revision of a lower one.
  EXPECT_GT(packageVersion("P_2.2.9.0"), packageVersion("P_2.2.8.65535"));
  // Fields compare as numbers, not text: 10 is above 9.
  EXPECT_GT(packageVersion("P_2.2.10.0"), packageVersion("P_2.2.9.0"));
}

class StoreCatalogTest : public testing::FakeStoreTest {
 protected:
  base::Result<StoreCatalog> fetch() {
    // This product ID is the only catalog path the fake store answers.
    return storeCatalog(base::Context::Background(), *client_, "9N4WGH0Z6VHQ", store_->Service());
  }
  // Expects a failure and returns its message, or "" after flagging a success.
  std::string fetchError() {
    auto r = fetch();
    EXPECT_FALSE(r);
    return r ? "" : r.error().Message();
  }
};

TEST_F(StoreCatalogTest, WalksTheCatalogIgnoringCase) {
  auto c = fetch();
  ASSERT_TRUE(c) << c.error().Message();
  // The first availability has no category; the second one's is used.
  EXPECT_EQ(c->categoryID, "8d9e2f6b-0c1a-4f5e-9b7d-3a2c1e0f4d5b");
  const std::string p = "Microsoft.HEVCVideoExtension_";
  // MinBuild here is the build field taken from each qualifying MinVersion.
  EXPECT_EQ(c->packages, (std::vector<storeCatalogPackage>{
                             // "windows.desktop" is not the platform's spelling: no minimum.
                             {p + "2.2.11.0_x64__8wekyb3d8bbwe", 0},
                             // The last qualifying dependency wins; Windows.Xbox does not count.
                             {p + "2.2.10.0_x64__8wekyb3d8bbwe", 22000},
                             {p + "2.2.9.0_x64__8wekyb3d8bbwe", 19041},
                             {p + "2.2.8.0_x64__8wekyb3d8bbwe", 17763},
                         }));
  auto reqs = store_->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].path, "/v7.0/products/9N4WGH0Z6VHQ");
  // The setup names itself and its version.
  EXPECT_EQ(reqs[0].userAgent, StoreUserAgent());
  EXPECT_TRUE(StoreUserAgent().starts_with("Lumio-Setup/") && StoreUserAgent().size() > 12);
  // The loopback server may reorder the query's members.
  std::vector<std::string> query;
  // Splits the query on '&' and sorts the members, so the check does not depend on their order.
  for (std::string_view q = reqs[0].query; !q.empty();) {
    size_t amp = q.find('&');
    query.emplace_back(q.substr(0, amp));
    q = amp == q.npos ? "" : q.substr(amp + 1);
  }
  std::sort(query.begin(), query.end());
  EXPECT_EQ(query, (std::vector<std::string>{"fieldsTemplate=Details", "languages=en-US,neutral",
                                             "market=US"}));
}

TEST_F(StoreCatalogTest, EqualVersionsKeepCatalogOrder) {
  store_->catalog = R"({"Product":{"DisplaySkuAvailabilities":[{"Sku":{"Properties":{
      "FulfillmentData":{"WuCategoryId":"cat"},
      "Packages":[{"PackageFullName":"B_1.0.0.0_x86"},{"PackageFullName":"C_2.0.0.0"},
                  {"PackageFullName":"A_1.0.0.0_x64"}]}}}]}})";
  auto c = fetch();
  ASSERT_TRUE(c) << c.error().Message();
  ASSERT_EQ(c->packages.size(), 3u);
  EXPECT_EQ(c->packages[0].FullName, "C_2.0.0.0");
  EXPECT_EQ(c->packages[1].FullName, "B_1.0.0.0_x86");
  EXPECT_EQ(c->packages[2].FullName, "A_1.0.0.0_x64");
}

TEST_F(StoreCatalogTest, Errors) {
  // The first availability has an empty WuCategoryId and the second has no Sku, so neither yields
  // a category.
  store_->catalog = R"({"Product":{"DisplaySkuAvailabilities":[{"Sku":{"Properties":{
      "FulfillmentData":{"WuCategoryId":""}}}}, {}]}})";
  EXPECT_EQ(fetchError(), "media: Store catalog has no download for 9N4WGH0Z6VHQ");
  // No Product member at all.
  store_->catalog = "{}";
  EXPECT_EQ(fetchError(), "media: Store catalog has no download for 9N4WGH0Z6VHQ");
  // A string MinVersion fails the uint64 reader, and the error is wrapped with the catalog prefix.
  store_->catalog = R"({"Product":{"DisplaySkuAvailabilities":[{"Sku":{"Properties":{
      "FulfillmentData":{"WuCategoryId":"c"},"Packages":[{"PackageFullName":"P_1.0.0.0",
      "PlatformDependencies":[{"PlatformName":"Windows.Desktop","MinVersion":"10.0"}]}]}}}]}})";
  EXPECT_EQ(fetchError(),
            "media: Store catalog: json: cannot unmarshal string into field MinVersion of type "
            "uint64");
  // Truncated JSON surfaces the parser's message without its library tag.
  store_->catalog = "{\"Product\": ";
  std::string err = fetchError();
  EXPECT_TRUE(err.starts_with("media: Store catalog: ")) << err;
  EXPECT_NE(err.find("syntax error"), std::string::npos) << err;
  // The status is checked before the body is parsed, so the catalog text no longer matters.
  store_->catalogStatus = 404;
  EXPECT_EQ(fetchError(), "media: Store catalog: HTTP 404");

  StoreService nowhere = store_->Service();
  nowhere.catalog = "https://127.0.0.1:1";
  // Only the prefix is checked; it shows the client error quoting the full request URL.
  auto r = storeCatalog(base::Context::Background(), *client_, "9N4WGH0Z6VHQ", nowhere);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with(
      "media: Store catalog: Get \"https://127.0.0.1:1/v7.0/products/9N4WGH0Z6VHQ?"))
      << r.error().Message();
}

}  // namespace
}  // namespace lumio::media
