/*
 * Runs a fake of the Store services on one HTTPS test server, with handlers for the catalog, the
 * update service, the secured update service and each package file. The handlers answer from the
 * FakeStore's public fields, read under mu_, and record every request they receive. FixedService
 * supplies a fixed clock and predictable random bytes so requests match recorded fixtures.
 */
#include "internal/media/testing/fake_store.h"

#include "base/file.h"

namespace lumio::media::testing {

std::string Fixture(const std::string& name) {
  // Fixtures live under the compile-time LUMIO_MEDIA_TESTDATA folder; a missing one panics instead
  // of returning an error.
  auto data = base::ReadFile(std::string(LUMIO_MEDIA_TESTDATA) + "/" + name);
  if (!data) base::Panic("media test: fixture " + name + ": " + data.error().Message());
  return *data;
}

std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [k, v] : values) {
    const std::string key = "{{" + k + "}}";
    // The search resumes after the inserted value, so a value containing its own key is not
    // replaced again: Fill("{{A}}", {A: "{{A}}"}) gives "{{A}}".
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + v.size())) {
      text.replace(at, key.size(), v);
    }
  }
  return text;
}

StoreService FixedService(const std::string& base) {
  StoreService s;
  s.catalog = base;
  s.fe3 = base;
  // 2026-12-14T15:04:05.123Z
  s.now = [] {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1797260645123LL));
  };
  // Fills bytes 0, 1, 2 and so on, so every generated ID is reproducible.
  s.random = [](std::span<uint8_t> out) -> base::Status {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
    return {};
  };
  return s;
}

const std::vector<FakePackage>& FakePackages() {
  static const std::vector<FakePackage> p = {
      {"0b1c2d3e-0000-4000-8000-000000002210", "HEVC package 2.2.10.0\n",
       "R9GHNxT9EMHQ8xwvVnXtbLEJtvE="},
      {"0b1c2d3e-0000-4000-8000-000000002209", "HEVC package 2.2.9.0\n",
       "w/Fo45sfGxFwVmHC6FnG54tUNuw="},
      {"0b1c2d3e-0000-4000-8000-000000002208", "HEVC package 2.2.8.0\n",
       "u3ELO2nIZmDaZdTWW+KPlhGlQLQ="},
  };
  return p;
}

std::unique_ptr<FakeStore> FakeStore::Start() {
  // Plain new is used because the constructor is private to make_unique.
  std::unique_ptr<FakeStore> s(new FakeStore());
  s->server_ = base::testing::StartTestServer(true);
  if (!s->server_) return nullptr;
  for (const auto& p : FakePackages()) s->content_[p.updateID] = p.content;
  // Handlers hold this raw pointer, which is valid only while the FakeStore that owns server_
  // lives.
  FakeStore* self = s.get();
  using base::testing::TestRequest;
  using base::testing::TestResponse;
  self->server_->Handle(std::string(kCatalogPath) + "9N4WGH0Z6VHQ",
                        [self](const TestRequest& r, TestResponse& w) {
                          self->record(r);
                          std::lock_guard lock(self->mu_);
                          w.status = self->catalogStatus;
                          w.body = self->catalog;
                        });
  self->server_->Handle(kFE3Path, [self](const TestRequest& r, TestResponse& w) {
    self->record(r);
    std::lock_guard lock(self->mu_);
    w.status = self->fe3Status;
    w.headers.push_back({"Content-Type", "application/soap+xml; charset=utf-8"});
    // A GetCookie request gets the cookie reply; every other request on this path gets the sync
    // reply.
    w.body = r.body.find("<GetCookie ") != std::string::npos ? self->cookie : self->sync;
  });
  self->server_->Handle(kFE3SecuredPath, [self](const TestRequest& r, TestResponse& w) {
    self->record(r);
    std::string update, digest;
    // Finds the package named by UpdateID in the body; when none matches, the update and digest
    // are empty.
    for (const auto& p : FakePackages()) {
      if (r.body.find("<UpdateID>" + p.updateID + "</UpdateID>") != std::string::npos) {
        update = p.updateID;
        digest = p.sha1;
      }
    }
    std::lock_guard lock(self->mu_);
    w.status = self->fe3Status;
    // Substitutes this server's base, the update ID and the digest, so the reply points back at
    // the matching /files/ handler.
    w.body = Fill(self->fileURL, {{"BASE", self->Base()}, {"UPDATE", update}, {"DIGEST", digest}});
  });
  for (const auto& p : FakePackages()) {
    self->server_->Handle("/files/" + p.updateID + ".appxbundle",
                          [self, id = p.updateID](const TestRequest& r, TestResponse& w) {
                            self->record(r);
                            std::lock_guard lock(self->mu_);
                            w.body = self->content_[id];
                          });
  }
  return s;
}

std::string FakeStore::Base() const {
  std::string url = server_->Url("/");
  // Url("/") ends in a slash; it is dropped so callers can append paths.
  url.pop_back();
  return url;
}

std::vector<FakeStore::Request> FakeStore::Requests() const {
  std::lock_guard lock(mu_);
  // Returns a copy so tests can inspect it while the server keeps recording.
  return requests_;
}

void FakeStore::SetContent(const std::string& updateID, std::string content) {
  std::lock_guard lock(mu_);
  content_[updateID] = std::move(content);
}

void FakeStore::record(const base::testing::TestRequest& r) {
  std::lock_guard lock(mu_);
  requests_.push_back(
      {r.method, r.path, r.query, r.body, r.Header("Content-Type"), r.Header("User-Agent")});
}

}  // namespace lumio::media::testing
