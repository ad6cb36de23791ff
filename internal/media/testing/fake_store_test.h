// A test against a running fake store, with an HTTPS client that trusts its
// certificate; skipped where the build cannot run an HTTPS test server.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/http.h"
#include "internal/media/testing/fake_store.h"

namespace lumio::media::testing {

class FakeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = FakeStore::Start();
    if (!store_) GTEST_SKIP() << "no HTTPS test server in this build";
    base::HttpClientOptions opts;
    opts.ca_file = base::testing::TestCaFile();
    client_ = base::NewHttpClient(opts);
  }

  std::unique_ptr<FakeStore> store_;
  std::unique_ptr<base::HttpClient> client_;
};

}  // namespace lumio::media::testing
