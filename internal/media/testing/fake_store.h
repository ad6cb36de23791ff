// Test support: the Store catalog, the update service and the download
// servers on one local HTTPS server, answering from the fixtures in
// testdata/media and recording every request they receive.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/test_http_server.h"
#include "internal/media/msstore.h"

namespace lumio::media::testing {

// A fixture file of testdata/media.
std::string Fixture(const std::string& name);

// Replaces every "{{key}}" of the text.
std::string Fill(std::string text, const std::map<std::string, std::string>& values);

// The fixed clock and message ID bytes of the recorded request fixtures.
StoreService FixedService(const std::string& base);

// The packages the fixtures describe, by update ID: content and digest.
struct FakePackage {
  std::string updateID;
  std::string content;
  std::string sha1;  // Base64
};
const std::vector<FakePackage>& FakePackages();

class FakeStore {
 public:
  struct Request {
    std::string method, path, query, body, contentType, userAgent;
  };

  // Null when this build cannot run an HTTPS server.
  static std::unique_ptr<FakeStore> Start();

  std::string Base() const;  // "https://127.0.0.1:<port>"
  StoreService Service() const { return FixedService(Base()); }
  base::testing::TestHttpServer& Server() { return *server_; }
  std::vector<Request> Requests() const;
  // The content served for a package download, by update ID.
  void SetContent(const std::string& updateID, std::string content);

  // Responses; tests change them before the requests are made.
  std::string catalog = Fixture("catalog.json");
  int catalogStatus = 200;
  std::string cookie = Fixture("fe3-getcookie.xml");
  std::string sync = Fixture("fe3-syncupdates.xml");
  std::string fileURL = Fixture("fe3-getextendedupdateinfo2.xml");
  int fe3Status = 200;

 private:
  FakeStore() = default;
  void record(const base::testing::TestRequest& r);

  std::unique_ptr<base::testing::TestHttpServer> server_;
  mutable std::mutex mu_;
  std::vector<Request> requests_;
  std::map<std::string, std::string> content_;
};

}  // namespace lumio::media::testing
