/*
 * Tests the bootstrapper runners and the registry reader against the real system. Each RunTest
 * copies a fake bootstrapper, built beside the test binary, into a fresh temporary folder under
 * kBootstrapperName. The tests steer the fake through control files it reads (exit-code, sleep-ms)
 * and read back the command line, working directory and process ID it records there. Cancellation
 * tests use a second thread that waits for the recorded process ID and then cancels the context.
 * The registry test writes updater values under HKEY_CURRENT_USER and checks that
 * readWindowsRegistryDirs and FindFallbackDir lead to the runtime folder.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

using base::path::Join;

// The fake bootstrapper, copied into a temporary folder under the real name.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::MkdirTemp(base::TempDir(), "wv2-run-test-*");
    ASSERT_TRUE(d);
    dir_ = *d;
    exe_ = Join(dir_, kBootstrapperName);
    auto self = base::ExecutablePath();
    ASSERT_TRUE(self);
    // The copy gives each test its own folder, so its control files and records cannot mix with
    // another test's.
    auto data = base::ReadFile(Join(base::path::Dir(*self), "lumio_wv2_fake_bootstrapper.exe"));
    ASSERT_TRUE(data) << data.error().Message();
    ASSERT_TRUE(base::WriteFile(exe_, *data));
  }
  void TearDown() override {
    // Deletion is retried for up to about 5 seconds (50 tries, 100 ms apart), since Windows cannot
    // delete the executable of a process that is still running.
    for (int i = 0; i < 50 && !base::RemoveAll(dir_); ++i) Sleep(100);
  }
  void control(const char* name, int value) {
    ASSERT_TRUE(base::WriteFile(Join(dir_, name), std::to_string(value)));
  }
  std::string recorded(const char* name) {
    auto data = base::ReadFile(Join(dir_, name));
    if (!data) return "";
    // The fake writes wchar_t text, so the bytes are read as two-byte code units and converted. A
    // missing file reads as empty.
    return base::WideToUtf8(
        std::wstring_view(reinterpret_cast<const wchar_t*>(data->data()), data->size() / 2));
  }
  // Waits until the fake has written its process ID.
  DWORD childPid() {
    // Polls up to 100 times at 50 ms, about 5 seconds in all, and returns 0 if no ID appeared.
    for (int i = 0; i < 100; ++i) {
      std::string pid = recorded("pid.txt");
      if (!pid.empty()) return static_cast<DWORD>(std::stoul(pid));
      Sleep(50);
    }
    return 0;
  }

  std::string dir_, exe_;
};

TEST_F(RunTest, SilentRunPassesArgumentsAndDirectory) {
  ASSERT_TRUE(runSilentInstaller(base::Context::Background(), exe_));
  EXPECT_TRUE(recorded("cmdline.txt").ends_with(" /silent /install")) << recorded("cmdline.txt");
  // Both paths are cleaned and compared case-insensitively, so differences in letter case or
  // separators do not fail the test.
  EXPECT_TRUE(base::EqualFold(base::path::Clean(recorded("cwd.txt")), base::path::Clean(dir_)))
      << recorded("cwd.txt");
}

TEST_F(RunTest, SilentRunFailureCarriesTheExitStatus) {
  control("exit-code", 1);
  auto st = runSilentInstaller(base::Context::Background(), exe_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "静默安装 WebView2 失败：exit status 1");
}

TEST_F(RunTest, CancelKillsTheSilentRun) {
  // The fake would sleep a minute, so only cancellation can end this run within the test.
  control("sleep-ms", 60000);
  base::Context ctx = base::Context::WithCancel(base::Context::Background());
  DWORD pid = 0;
  std::jthread canceller([&] {
    pid = childPid();
    ctx.Cancel();
  });
  auto st = runSilentInstaller(ctx, exe_);
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled()));
  ASSERT_NE(pid, 0u);
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h != nullptr) {  // already gone is fine too
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    CloseHandle(h);
  }
}

// One folder serves three runs: exit code 3, exit code 0, then a cancelled wait.
TEST_F(RunTest, ElevatedRunReportsExitCodeAndStopsWaitingOnCancel) {
  control("exit-code", 3);
  auto st = runElevatedInstaller(base::Context::Background(), exe_, "/silent /install");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "安装程序退出码 3");

  control("exit-code", 0);
  EXPECT_TRUE(runElevatedInstaller(base::Context::Background(), exe_, "/silent /install"));

  // Cancelling stops the wait; the elevated process is left running.
  ASSERT_TRUE(base::Remove(Join(dir_, "pid.txt")));
  control("sleep-ms", 3000);
  base::Context ctx = base::Context::WithCancel(base::Context::Background());
  // pid.txt was removed above, so childPid waits for this run's ID rather than reading the
  // previous run's.
  DWORD pid = 0;
  std::chrono::steady_clock::time_point cancelled;
  std::jthread canceller([&] {
    pid = childPid();
    cancelled = std::chrono::steady_clock::now();
    ctx.Cancel();
  });
  st = runElevatedInstaller(ctx, exe_, "/silent /install");
  auto returned = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled()));
  // One second leaves generous slack over the 100 ms polling step.
  EXPECT_LT(returned - cancelled, std::chrono::seconds(1));
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(h, nullptr);
  // A zero timeout only probes the process. The following wait lets the 3-second sleep finish
  // before TearDown deletes the folder.
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still running
  WaitForSingleObject(h, 10000);
  CloseHandle(h);
}

TEST_F(RunTest, UnsignedBootstrapperIsRefused) {
  // The copied fake is expected to fail the trust check itself, so the error carries the
  // invalid-signature prefix rather than the signer message.
  auto st = verifyBootstrapperSignature(exe_);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().Message().starts_with("WebView2 安装程序签名无效："))
      << st.error().Message();
}

TEST(RegistryTest, UpdaterEntriesLeadToTheRuntime) {
  auto d = base::MkdirTemp(base::TempDir(), "wv2-reg-test-*");
  ASSERT_TRUE(d);
  // The folder is named by the same version written to pv below.
  const std::string runtime = Join(*d, "120.0.1.2");
  ASSERT_TRUE(base::MkdirAll(Join({runtime, "EBWebView", "x64"})));
  // The files only need to exist; "MZ" is the minimal executable header.
  ASSERT_TRUE(base::WriteFile(Join(runtime, "msedgewebview2.exe"), "MZ"));
  ASSERT_TRUE(
      base::WriteFile(Join({runtime, "EBWebView", "x64", "EmbeddedBrowserWebView.dll"}), "MZ"));

  const wchar_t* key =
      L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            nullptr, &h, nullptr),
            ERROR_SUCCESS);
  std::wstring location = base::Utf8ToWide(*d), pv = L"120.0.1.2";
  RegSetValueExW(h, L"location", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                 static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t)));
  RegSetValueExW(h, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(pv.c_str()),
                 static_cast<DWORD>((pv.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(h);

  std::vector<std::string> dirs = readWindowsRegistryDirs();
  // The key is deleted before the assertions, so a failing check does not leave it behind.
  RegDeleteKeyExW(HKEY_CURRENT_USER, key, KEY_WOW64_64KEY, 0);
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), *d), dirs.end());
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), runtime), dirs.end());
  // With a null lookup the standard install folders are skipped, so the result must come from the
  // registry candidates.
  EXPECT_EQ(FindFallbackDir("amd64", nullptr, "", dirs), runtime);
  base::RemoveAll(*d);
}

}  // namespace
}  // namespace lumio::wv2
