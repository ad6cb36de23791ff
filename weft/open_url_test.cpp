/*
 * Tests the address check against a table of accepted and refused inputs, including its exact
 * message. It then drives a window's connection through three chained opens on the test backend,
 * checking the outcomes, the thread they arrive on and what reached the backend.
 */
#include "weft/open_url.h"

#include <gtest/gtest.h>

#include <thread>

#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/conn.h"
#include "weft/testing/app_fixture.h"
#include "weft/window.h"

namespace weft {
namespace {

TEST(CheckOpenableURL, OnlyWebAndMailAddresses) {
  struct row {
    const char* url;
    bool ok;
  } rows[] = {
      {"https://example.com/a?b=c", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com", true},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"calc", false},
      {"javascript:alert(1)", false},
      {"https://", false},
      {"https://example.com/\r\nx", false},
      {"", false},
  };
  // The address is streamed into the failure message, so a failing row names itself.
  for (const auto& r : rows) {
    EXPECT_EQ(checkOpenableURL(r.url).has_value(), r.ok) << r.url;
  }
  EXPECT_EQ(checkOpenableURL("calc").error().Message(),
            "weft: not opening \"calc\": only http, https and mailto addresses are opened");
}

// Keeps the connection the window hands to its content, so the test can call OpenURL through it.
class recordingContent : public Content {
 public:
  void AttachContent(const std::shared_ptr<Conn>& c) override { conn = c; }
  std::shared_ptr<Conn> conn;
};

using OpenURLTest = AppTest;

TEST_F(OpenURLTest, ConnOpensOnABackgroundTaskAndAnswersOnTheMainThread) {
  auto content = std::make_shared<recordingContent>();
  std::vector<std::string> outcomes;
  bool allOnMain = true;
  ASSERT_TRUE(run([&] {
    WindowOptions o;
    o.Content = content;
    auto w = NewWindow(o);
    auto record = [&](base::Error err) {
      allOnMain = allOnMain && appInternals::backend().IsMainThread();
      outcomes.push_back(err.IsNull() ? "ok" : err.Message());
      // Quitting after the third outcome makes run return, so the expectations below see all three
      // outcomes.
      if (outcomes.size() == 3) App.Quit();
    };
    // One at a time, so the outcomes keep their order.
    content->conn->OpenURL("https://example.com/", [&, record](base::Error err) {
      record(err);
      content->conn->OpenURL("file:///C:/x.exe", [&, record](base::Error err) {
        record(err);
        // Set before the third open, so only the mailto address gets the backend's error. The
        // refused file address never reached the backend.
        backend->openURLError = base::Error::New("no handler");
        content->conn->OpenURL("mailto:a@example.com", record);
      });
    });
  }));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ok",
                                                "weft: not opening \"file:///C:/x.exe\": only "
                                                "http, https and mailto addresses are opened",
                                                "no handler"}));
  EXPECT_TRUE(allOnMain);
  // The backend must not have opened any address on the main thread.
  EXPECT_FALSE(backend->openedOnMain);
  std::lock_guard lock(backend->openedMu);
  // Only the two addresses that passed the check were handed to the backend, in the order they
  // were opened.
  EXPECT_EQ(backend->openedURLs,
            (std::vector<std::string>{"https://example.com/", "mailto:a@example.com"}));
}

}  // namespace
}  // namespace weft
