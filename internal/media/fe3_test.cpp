/*
 * Tests the FE3 client against the fake store server from FakeStoreTest, which records every
 * request and serves responses the tests replace through store_. They check the timestamp and
 * message ID formats, and the three envelopes byte for byte against fixture files whose ENDPOINT
 * placeholder is filled in. They also check how files are collected and addresses chosen, the
 * error messages, the response size limit, and which package is resolved for each Windows build.
 */
#include <gtest/gtest.h>

#include "internal/media/testing/fake_store.h"
#include "internal/media/testing/fake_store_test.h"

namespace lumio::media {
namespace {

using testing::Fill;
using testing::Fixture;

TEST(FE3FormatTest, TimestampsAndMessageIDs) {
  using std::chrono::milliseconds;
  using tp = std::chrono::system_clock::time_point;
  // These cover the epoch, a leap day and a nonzero millisecond part, with every field
  // zero-padded.
  EXPECT_EQ(fe3Timestamp(tp(milliseconds(0))), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(fe3Timestamp(tp(milliseconds(1797260645123LL))), "2026-12-14T15:04:05.123Z");
  EXPECT_EQ(fe3Timestamp(tp(milliseconds(1709251199999LL))), "2024-02-29T23:59:59.999Z");
  const uint8_t bytes[16] = {0xde, 0xad, 0xbe, 0xef, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xfa, 0xce};
  EXPECT_EQ(fe3MessageID(bytes), "urn:uuid:deadbeef-0001-0203-0405-06070809face");
}

class FE3Test : public testing::FakeStoreTest {
 protected:
  void SetUp() override {
    FakeStoreTest::SetUp();
    // svc_ is taken from the fake only when store_ is set.
    if (store_) svc_ = store_->Service();
  }
  base::Result<std::map<std::string, fe3File>> files() {
    return fe3Files(base::Context::Background(), *client_, "8d9e2f6b-0c1a-4f5e-9b7d-3a2c1e0f4d5b",
                    svc_);
  }
  std::string filesError() {
    auto r = files();
    EXPECT_FALSE(r);
    return r ? "" : r.error().Message();
  }
  std::string soapFault() {
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><s:Fault/>"
           "</s:Body></s:Envelope>";
  }

  StoreService svc_;
};

TEST_F(FE3Test, SendsTheEnvelopesByteForByte) {
  auto f = files();
  ASSERT_TRUE(f) << f.error().Message();
  auto url =
      fe3FileURL(base::Context::Background(), *client_, "0b1c2d3e-0000-4000-8000-000000002210",
                 "201", "R9GHNxT9EMHQ8xwvVnXtbLEJtvE=", svc_);
  ASSERT_TRUE(url) << url.error().Message();

  // GetCookie and SyncUpdates come from files(), and GetExtendedUpdateInfo2 from the explicit
  // call, in that order.
  auto reqs = store_->Requests();
  ASSERT_EQ(reqs.size(), 3u);
  // The secured endpoint is the plain one with "/secured" appended, as the third request's path
  // shows.
  const std::string plain = store_->Base() + "/ClientWebService/client.asmx";
  struct Want {
    std::string path, fixture, endpoint;
  } want[] = {
      {"/ClientWebService/client.asmx", "request-getcookie.xml", plain},
      {"/ClientWebService/client.asmx", "request-syncupdates.xml", plain},
      {"/ClientWebService/client.asmx/secured", "request-getextendedupdateinfo2.xml",
       plain + "/secured"},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].fixture);
    EXPECT_EQ(reqs[i].method, "POST");
    EXPECT_EQ(reqs[i].path, want[i].path);
    EXPECT_EQ(reqs[i].contentType, "application/soap+xml; charset=utf-8");
    EXPECT_EQ(reqs[i].userAgent, StoreUserAgent());
    // The cookie the service sent, "c00kie&<AAA=", goes back escaped.
    EXPECT_EQ(reqs[i].body, Fill(Fixture(want[i].fixture), {{"ENDPOINT", want[i].endpoint}}));
  }
}

TEST_F(FE3Test, CollectsFilesOfIdentifiedUpdates) {
  auto f = files();
  ASSERT_TRUE(f) << f.error().Message();
  const std::string p = "Microsoft.HEVCVideoExtension_";
  // 2.2.11.0 belongs to updates without a (readable) identity.
  ASSERT_EQ(f->size(), 3u);
  const fe3File& ten = f->at(p + "2.2.10.0_x64__8wekyb3d8bbwe");
  EXPECT_EQ(ten.Name, p + "2.2.10.0_x64__8wekyb3d8bbwe");
  EXPECT_EQ(ten.SHA1, "R9GHNxT9EMHQ8xwvVnXtbLEJtvE=");
  EXPECT_EQ(ten.Size, 22);
  // The first identity of update 1001 is kept; its later repetition is not.
  EXPECT_EQ(ten.updateID, "0b1c2d3e-0000-4000-8000-000000002210");
  EXPECT_EQ(ten.revision, "201");
  const fe3File& nine = f->at(p + "2.2.9.0_x64__8wekyb3d8bbwe");
  EXPECT_EQ(nine.Size, 0);  // "unknown"
  EXPECT_EQ(nine.updateID, "0b1c2d3e-0000-4000-8000-000000002209");
  EXPECT_EQ(nine.revision, "202");
  EXPECT_EQ(f->at(p + "2.2.8.0_x64__8wekyb3d8bbwe").Size, 21);
}

TEST_F(FE3Test, FileURLTakesTheFirstLocationWithTheDigest) {
  auto url =
      fe3FileURL(base::Context::Background(), *client_, "0b1c2d3e-0000-4000-8000-000000002210",
                 "201", "R9GHNxT9EMHQ8xwvVnXtbLEJtvE=", svc_);
  ASSERT_TRUE(url) << url.error().Message();
  EXPECT_EQ(*url,
            store_->Base() +
                "/files/0b1c2d3e-0000-4000-8000-000000002210.appxbundle?P1=1765800000&P2=404&P3=2");

  auto none = fe3FileURL(base::Context::Background(), *client_,
                         "0b1c2d3e-0000-4000-8000-000000002210", "201", "AAAAAAAA", svc_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "media: FE3 gave no address for the package");
}

// Each step changes store_ further, so later expectations depend on the earlier settings.
TEST_F(FE3Test, Errors) {
  store_->cookie = soapFault();
  EXPECT_EQ(filesError(), "media: FE3 sent no cookie");
  store_->cookie = "<Envelope><Body><GetCookieResponse>";
  EXPECT_EQ(filesError(), "media: FE3 GetCookie: XML syntax error on line 1: no element found");
  // The cookie is still malformed here, yet the HTTP error is reported because fe3Call checks the
  // status before decoding.
  store_->fe3Status = 500;
  EXPECT_EQ(filesError(), "media: FE3 GetCookie: HTTP 500");
  store_->fe3Status = 200;
  store_->cookie = Fixture("fe3-getcookie.xml");
  store_->sync = "";
  EXPECT_EQ(filesError(), "media: FE3 SyncUpdates: XML syntax error on line 1: no element found");

  // An endpoint that cannot be reached makes the POST fail, and the client's message follows the
  // GetCookie prefix.
  svc_.fe3 = "https://127.0.0.1:1";
  std::string err = filesError();
  EXPECT_TRUE(
      err.starts_with("media: FE3 GetCookie: Post \"https://127.0.0.1:1/ClientWebService/"
                      "client.asmx\": "))
      << err;
  // With the endpoint still unreachable, the entropy failure is what gets reported, because the
  // message ID is drawn before any request.
  svc_.random = [](std::span<uint8_t>) -> base::Status { return base::Fail("no entropy"); };
  EXPECT_EQ(filesError(), "media: FE3 GetCookie: no entropy");
}

TEST_F(FE3Test, ResponsesAreCutAt16MiB) {
  // The cookie response padded inside the body: decodable when the whole
  // document fits in 16 MiB, cut off (and so malformed) when it does not.
  std::string doc = Fixture("fe3-getcookie.xml");
  while (doc.back() == '\n') doc.pop_back();
  const size_t at = doc.find("</s:Body>");
  auto padded = [&](size_t total) {
    // Spaces are inserted before </s:Body>, where they leave the XML valid.
    return doc.substr(0, at) + std::string(total - doc.size(), ' ') + doc.substr(at);
  };
  store_->sync = "";  // the second exchange stops the chain cheaply
  // Exactly at the limit, the cookie response decodes and the chain reaches SyncUpdates, whose
  // empty body gives the expected failure.
  store_->cookie = padded(kMaxFE3Response);
  EXPECT_EQ(filesError(), "media: FE3 SyncUpdates: XML syntax error on line 1: no element found")
      << "a 16 MiB response is read whole";
  // One byte over, the read stops before the last byte of the envelope, so decoding GetCookie
  // fails.
  store_->cookie = padded(kMaxFE3Response + 1);
  std::string err = filesError();
  EXPECT_TRUE(err.starts_with("media: FE3 GetCookie: XML syntax error")) << err;
}

TEST_F(FE3Test, ResolvePicksTheNewestPackageThatInstalls) {
  struct Case {
    uint16_t build;
    std::string version;  // empty: none
    int64_t size;
  } cases[] = {
      {22621, "2.2.10.0", 22}, {22000, "2.2.10.0", 22}, {21999, "2.2.9.0", 0},
      {19041, "2.2.9.0", 0},   {19040, "2.2.8.0", 21},  {10240, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.build);
    auto f =
        resolveStorePackage(base::Context::Background(), *client_, "9N4WGH0Z6VHQ", c.build, svc_);
    if (c.version.empty()) {
      ASSERT_FALSE(f);
      EXPECT_EQ(f.error().Message(),
                "media: no package of 9N4WGH0Z6VHQ installs on Windows build 10240");
      continue;
    }
    ASSERT_TRUE(f) << f.error().Message();
    // The fake package with this version's content supplies the expected digest and update ID.
    const auto& pkg = *std::find_if(
        testing::FakePackages().begin(), testing::FakePackages().end(),
        [&](const auto& p) { return p.content == "HEVC package " + c.version + "\n"; });
    EXPECT_EQ(f->Name, "Microsoft.HEVCVideoExtension_" + c.version + "_x64__8wekyb3d8bbwe");
    EXPECT_EQ(f->SHA1, pkg.sha1);
    EXPECT_EQ(f->Size, c.size);
    EXPECT_EQ(f->URL,
              store_->Base() + "/files/" + pkg.updateID + ".appxbundle?P1=1765800000&P2=404&P3=2");
  }
}

TEST_F(FE3Test, ResolvePassesErrorsOn) {
  // The catalog and sync still succeed, so the address failure passes through unchanged.
  store_->fileURL = soapFault();
  auto f = resolveStorePackage(base::Context::Background(), *client_, "9N4WGH0Z6VHQ", 22621, svc_);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message(), "media: FE3 gave no address for the package");
  // The catalog failure comes first and stops the chain before FE3 is asked.
  store_->catalogStatus = 503;
  f = resolveStorePackage(base::Context::Background(), *client_, "9N4WGH0Z6VHQ", 22621, svc_);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().Message(), "media: Store catalog: HTTP 503");
}

}  // namespace
}  // namespace lumio::media
