// The Windows services of HEVC provisioning under test: PowerShell runs as a
// real child process (the prefix's powershell.exe replaced by a recording
// double), downloads go through WinHTTP, and Media Foundation is asked for
// a decoder it does not have.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/media/hevc.h"
#include "internal/media/testing/fake_store.h"

namespace lumio::media {
namespace {

using base::path::Join;

// Folder of the running test program, where the PowerShell double is expected beside it.
std::string exeDir() { return base::path::Dir(base::ExecutablePath().value()); }

// FALSE lets CopyFileW overwrite an existing target.
bool copyFile(const std::string& from, const std::string& to) {
  return CopyFileW(base::Utf8ToWide(from).c_str(), base::Utf8ToWide(to).c_str(), FALSE);
}

class PowerShellDoubleTest : public ::testing::Test {
 protected:
  // Swaps the double in at the path runPowerShell resolves, keeping the real file as ".orig";
  // LUMIO_FAKE_PS_DIR names the folder the double reads its answers from and records into, which
  // is inherited by the child.
  void SetUp() override {
    auto ps = powershellPath();
    ASSERT_TRUE(ps) << ps.error().Message();
    ps_ = *ps;
    ASSERT_TRUE(copyFile(ps_, ps_ + ".orig"));
    ASSERT_TRUE(copyFile(Join(exeDir(), "lumio_media_fake_powershell.exe"), ps_));
    auto d = base::MkdirTemp(base::TempDir(), "media-ps-test-*");
    ASSERT_TRUE(d);
    dir_ = *d;
    SetEnvironmentVariableW(L"LUMIO_FAKE_PS_DIR", base::Utf8ToWide(dir_).c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"LUMIO_FAKE_PS_DIR", nullptr);
    if (!ps_.empty()) {
      if (base::Stat(ps_ + ".orig")) {
        // Retries for up to 50 × 100 ms = 5 s, because a child that has just ended may still hold
        // the file.
        for (int i = 0; i < 50 && !copyFile(ps_ + ".orig", ps_); ++i) Sleep(100);
        DeleteFileW(base::Utf8ToWide(ps_ + ".orig").c_str());
      }
    }
    // The same retry for the answer folder, which a child may still be using.
    for (int i = 0; i < 50 && !dir_.empty() && !base::RemoveAll(dir_); ++i) Sleep(100);
  }
  // Writes the answers for one script kind ("check", "sideload" or "store"): its output, exit code
  // and a sleep in milliseconds.
  void script(const std::string& kind, const std::string& out, int exit = 0, int sleep = 0) {
    ASSERT_TRUE(base::WriteFile(Join(dir_, kind + ".out"), out));
    ASSERT_TRUE(base::WriteFile(Join(dir_, kind + ".exit"), std::to_string(exit)));
    ASSERT_TRUE(base::WriteFile(Join(dir_, kind + ".sleep"), std::to_string(sleep)));
  }
  // A missing file reads as "", so a test can assert that nothing was recorded.
  std::string recorded(const std::string& name) {
    return base::ReadFile(Join(dir_, name)).value_or("");
  }

  std::string ps_, dir_;
};

// A CLIXML progress record of the kind PowerShell writes to its output; tests put it before the
// answer lines to show that it does not disturb the parsing.
const char kClixml[] =
    "#< CLIXML\r\n<Objs Version=\"1.1.0.1\" xmlns=\"http://schemas.microsoft.com/powershell/"
    "2004/04\"><Obj S=\"progress\" RefId=\"0\"><TN RefId=\"0\"><T>System.Management.Automation."
    "PSCustomObject</T></TN></Obj></Objs>\r\n";

TEST_F(PowerShellDoubleTest, ReadsTheOutputProtocol) {
  // CRLF line endings are used here; the three progress lines must reach the callback and "done"
  // must become the result.
  script("store", std::string(kClixml) + "progress 0\r\nprogress 35\r\nprogress 80\r\ndone\r\n");
  std::vector<int> pct;
  auto r = runPowerShell(base::Context::Background(), hevcStoreInstallScript(),
                         [&](int p) { pct.push_back(p); });
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "done");
  EXPECT_EQ(pct, (std::vector<int>{0, 35, 80}));
  // The double saves the script it decoded, so this proves the script arrives unchanged.
  EXPECT_EQ(recorded("store.script"), hevcStoreInstallScript());
  // The recorded command line must carry the fixed flags followed by the encoded script.
  EXPECT_NE(recorded("calls.txt")
                .find("-NoProfile -NonInteractive -ExecutionPolicy Bypass "
                      "-EncodedCommand " +
                      encodePowerShell(hevcStoreInstallScript()) + "\n"),
            std::string::npos)
      << recorded("calls.txt");
}

TEST_F(PowerShellDoubleTest, TheLastResultWinsWhateverTheExitCode) {
  // An empty line and an earlier "missing" come before "installed", and exit code 1 must not
  // matter.
  script("check", "missing\r\n\r\ninstalled\r\n", 1);
  auto r = runPowerShell(base::Context::Background(), hevcPresenceScript(), nullptr);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "installed");
}

// Output holding only CLIXML gives no result; the error then reports "<nil>" for exit code 0 and
// the status for any other code.
TEST_F(PowerShellDoubleTest, NoResult) {
  struct Case {
    int exit;
    std::string want;
  } cases[] = {
      {0, "media: PowerShell exited without a result: <nil>"},
      {3, "media: PowerShell exited without a result: exit status 3"},
  };
  for (const auto& c : cases) {
    script("check", kClixml, c.exit);
    auto r = runPowerShell(base::Context::Background(), hevcPresenceScript(), nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

TEST_F(PowerShellDoubleTest, PassesThePackagePathAsData) {
  // The apostrophe and $(...) would mean something in PowerShell source, which is why the path
  // travels through the environment.
  const std::string pkg = Join(dir_, "it's a $(package).appxbundle");
  ASSERT_TRUE(base::WriteFile(pkg, "bundle bytes"));
  // A stale value in this process must be replaced by the value passed in, not inherited by the
  // child.
  SetEnvironmentVariableW(L"LUMIO_HEVC_PATH", L"stale");
  script("sideload", "done\n");
  auto r = runPowerShell(base::Context::Background(), hevcSideloadScript(), nullptr,
                         {{"LUMIO_HEVC_PATH", pkg}});
  // Cleared at once so later tests do not inherit it.
  SetEnvironmentVariableW(L"LUMIO_HEVC_PATH", nullptr);
  ASSERT_TRUE(r) << r.error().Message();
  // The double records the variable and the file content it read through it, in that order.
  EXPECT_NE(recorded("calls.txt").find("LUMIO_HEVC_PATH=" + pkg + "\npackage=bundle bytes"),
            std::string::npos)
      << recorded("calls.txt");
  // The script text is the same whatever the path is.
  EXPECT_EQ(recorded("sideload.script"), hevcSideloadScript());
}

TEST_F(PowerShellDoubleTest, CancelKillsTheChild) {
  // After "progress 10" the store double sleeps for 60000 ms, so only the cancellation can end it
  // quickly.
  script("store", "progress 10\n", 0, 60000);
  base::Context ctx = base::Context::WithCancel(base::Context::Background());
  std::atomic<int> seen{-1};
  // Cancels only after a percentage arrives, which proves the child was running when it was
  // killed.
  std::jthread canceller([&] {
    while (seen < 0) Sleep(20);
    ctx.Cancel();
  });
  auto r = runPowerShell(ctx, hevcStoreInstallScript(), [&](int p) { seen = p; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "media: PowerShell exited without a result: context canceled");
  // OpenProcess fails if the process is already gone and its ID unused; when it succeeds, the
  // process must already be signaled as ended.
  DWORD pid = static_cast<DWORD>(std::stoul(recorded("store.pid")));
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h != nullptr) {
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    CloseHandle(h);
  }

  // Canceled before the start: nothing runs.
  ASSERT_TRUE(base::Remove(Join(dir_, "calls.txt")));
  r = runPowerShell(ctx, hevcPresenceScript(), nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "media: start PowerShell: context canceled");
  EXPECT_EQ(recorded("calls.txt"), "");
}

TEST_F(PowerShellDoubleTest, NeverFoundThroughTheSearchPath) {
  // A powershell.exe beside the program and in the working folder, none in
  // the system folder: nothing may run.
  const std::string local = Join(exeDir(), "powershell.exe");
  // A copy beside the program, while the one in the system folder is moved away below.
  ASSERT_TRUE(copyFile(ps_, local));
  ASSERT_TRUE(MoveFileExW(base::Utf8ToWide(ps_).c_str(), base::Utf8ToWide(ps_ + ".moved").c_str(),
                          MOVEFILE_REPLACE_EXISTING));
  script("check", "installed\n");
  auto r = runPowerShell(base::Context::Background(), hevcPresenceScript(), nullptr);
  // Restored before the assertions, so a failing one cannot leave the system folder without
  // PowerShell.
  MoveFileExW(base::Utf8ToWide(ps_ + ".moved").c_str(), base::Utf8ToWide(ps_).c_str(),
              MOVEFILE_REPLACE_EXISTING);
  DeleteFileW(base::Utf8ToWide(local).c_str());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "media: start PowerShell: PowerShell was not found in the system folder");
  EXPECT_EQ(recorded("calls.txt"), "");
}

// Runs the full flow through real child processes: the sideload double answers "error 0x80073CF3",
// so InstallHEVC falls back to the Store.
TEST_F(PowerShellDoubleTest, InstallHEVCEndToEnd) {
  auto store = testing::FakeStore::Start();
  ASSERT_TRUE(store) << "the HTTPS test server did not start";
  HEVCSteps steps;
  steps.store = store->Service();
  steps.windowsBuild = [] { return uint16_t{22631}; };
  steps.temp_root = dir_;
  script("check", "missing\n");
  script("sideload", std::string(kClixml) + "error 0x80073CF3\r\n");
  script("store", "progress 0\nprogress 35\nprogress 80\ndone\n");
  std::vector<int> pct;
  auto r = InstallHEVC(
      base::Context::Background(), [&](int p) { pct.push_back(p); }, steps);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_FALSE(*r);
  // 90 is the finished download, scaled; 100 never appears because the install step failed, and 0,
  // 35 and 80 come from the Store.
  EXPECT_EQ(pct, (std::vector<int>{90, 0, 35, 80}));
  const std::string calls = recorded("calls.txt");
  EXPECT_NE(calls.find("kind=check\n"), std::string::npos) << calls;
  // The double read the downloaded package through the path variable, so the verified bytes
  // reached the script.
  EXPECT_NE(calls.find("package=HEVC package 2.2.10.0\n"), std::string::npos) << calls;
  EXPECT_NE(calls.find("kind=store\n"), std::string::npos) << calls;
  const std::vector<std::string> names = base::ListDir(dir_).value();
  // The guard must have removed every lumio-hevc-* folder it created under the temporary root.
  for (const auto& name : names) {
    EXPECT_FALSE(name.starts_with("lumio-hevc-")) << "left behind: " << name;
  }

  // Present already: no network at all.
  const size_t before = store->Requests().size();
  script("check", "installed\n");
  r = InstallHEVC(base::Context::Background(), nullptr, steps);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(*r);
  EXPECT_EQ(store->Requests().size(), before);
}

TEST(MediaFoundationTest, NoHEVCDecoderUnderWineAndOneStart) {
  // Runs ensureMF before HasHEVCDecoder, which means every later call must reuse this first
  // outcome.
  EXPECT_TRUE(ensureMF()) << ensureMF().error().Message();
  // From a thread of a single-threaded apartment, like the UI thread.
  bool found = true;
  // A single-threaded apartment thread, like a UI thread, must still get an answer.
  std::thread([&] {
    ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);
    found = HasHEVCDecoder();
    CoUninitialize();
  }).join();
  EXPECT_FALSE(found);
  EXPECT_FALSE(HasHEVCDecoder());
  // The explicit calls here and those made through HasHEVCDecoder together started Media
  // Foundation exactly once.
  EXPECT_EQ(mfStartAttempts(), 1);
}

TEST(MediaFoundationTest, QueriesRunInTheMultithreadedApartment) {
  APTTYPE type = APTTYPE_CURRENT;
  APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
  HRESULT hr = E_FAIL;
  std::thread([&] {
    ASSERT_GE(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), 0);
    // Called from a single-threaded apartment, the function must still run on a thread that
    // reports the multithreaded apartment.
    runInMTA([&] { hr = CoGetApartmentType(&type, &qualifier); });
    CoUninitialize();
  }).join();
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(type, APTTYPE_MTA);
}

// Any real Windows run reports a build number above 0.
TEST(WindowsBuildTest, ReadsTheRunningBuild) { EXPECT_GT(windowsBuildNumber(), 0); }

}  // namespace
}  // namespace lumio::media
