// Shared fixture of the framework's tests: a fresh application on the test
// backend for every test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "weft/app.h"
#include "weft/internal/app/app_internals.h"
#include "weft/testing/test_backend.h"

namespace weft {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<platform::TestBackend>();
    backend = b.get();
    appInternals::ResetForTesting(std::move(b));
  }
  void TearDown() override {
    appInternals::ResetForTesting(std::make_unique<platform::TestBackend>());
  }

  // Runs the application with `ready` as its start-up callback; answers Run's result.
  base::Status run(std::function<void()> ready) {
    App.WhenReady(std::move(ready));
    return App.Run();
  }

  platform::TestBackend* backend = nullptr;
};

}  // namespace weft
