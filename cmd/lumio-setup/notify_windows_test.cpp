// The real message box under Wine: it must appear with its title and text,
// and return once it is closed.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/utf.h"
#include "cmd/lumio-setup/silent.h"

namespace lumio::setup {
namespace {

TEST(NotifySilentErrorWindows, ShowsAnErrorBoxAndReturnsWhenClosed) {
  const std::string title = "Lumio 更新失败";
  std::atomic<bool> found{false};
  std::wstring text;
  std::jthread closer([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (HWND box = FindWindowW(L"#32770", base::Utf8ToWide(title).c_str())) {
        HWND label = FindWindowExW(box, nullptr, L"Static", nullptr);
        while (label) {
          wchar_t buf[256] = {};
          GetWindowTextW(label, buf, 256);
          if (buf[0]) text = buf;
          label = FindWindowExW(box, label, L"Static", nullptr);
        }
        found = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      Sleep(50);
    }
  });
  auto st = notifySilentError(title, "静默更新失败：磁盘已满");
  EXPECT_TRUE(st);
  EXPECT_TRUE(found);
  EXPECT_EQ(base::WideToUtf8(text), "静默更新失败：磁盘已满");
}

}  // namespace
}  // namespace lumio::setup
#endif
