/*
 * Exercises the Windows platform against the live system. It writes the per-user uninstall entry
 * and reads it back raw, checks the known folders and free disk space, and writes shortcuts and
 * reads them back through the shell. It starts copies of a sample application to show that only
 * the installed copy is found and closed, and it swaps PowerShell for an argument recorder to
 * watch self-deletion. Each test gets a fresh platform with no component providers and its own
 * temporary directory. TearDown deletes the uninstall key so no entry outlives a test.
 * LUMIO_SAMPLE_APP and LUMIO_RECORD_ARGS are paths to helper programs that get copied into place.
 */
#include "internal/installer/platform_windows.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <objbase.h>
#include <shobjidl.h>

#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/system_windows.h"
#include "base/utf.h"

namespace lumio::installer {
namespace {

using base::Utf8ToWide;

// Reads one string value of the uninstall key under HKCU. It returns "<missing>" when the value is
// absent or not REG_SZ, so a missing value never equals an expected string. RegGetValueW takes the
// buffer size in bytes, hence sizeof rather than the element count.
std::wstring RegRead(const char* name) {
  wchar_t buf[1024];
  DWORD size = sizeof buf;
  if (RegGetValueW(HKEY_CURRENT_USER, Utf8ToWide(win::kUninstallKey).c_str(),
                   Utf8ToWide(name).c_str(), RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) {
    return L"<missing>";
  }
  return buf;
}

// Returns 0xFFFFFFFF on any failure, so the tests can tell a value that was not written apart from
// one written as 0.
DWORD RegDword(const char* name) {
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(HKEY_CURRENT_USER, Utf8ToWide(win::kUninstallKey).c_str(),
                   Utf8ToWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &v,
                   &size) != ERROR_SUCCESS) {
    return 0xFFFFFFFF;
  }
  return v;
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Empty providers: per the header, every component then reports absent and fails to install.
    platform_ = NewWindowsPlatform({});
    dir_ = base::MkdirTemp("", "platform-test-*").value();
  }
  void TearDown() override {
    // The return value is ignored because a test may already have deleted the key.
    platform_->DeleteUninstallRegistry();
    (void)base::RemoveAll(dir_);
  }
  std::unique_ptr<Platform> platform_;
  std::string dir_;
};

TEST_F(WindowsPlatformTest, UninstallEntryRoundTrip) {
  // Clears any entry left by an earlier run, so ExistingInstall starts from no installation.
  platform_->DeleteUninstallRegistry();
  EXPECT_FALSE(platform_->ExistingInstall().Found);
  // An InstalledSize of 1025 becomes EstimatedSize 2, rounded up to whole units of 1024. The first
  // field does not reach DisplayName, and a blank publisher falls back to the default.
  Metadata meta{"Other", "x", "1.2.3", "amd64", "", "", 3, 1025};
  // With an empty icon argument, DisplayIcon falls back to Lumio.exe in the install directory with
  // index 0.
  ASSERT_TRUE(platform_->WriteUninstallRegistry(meta, "C:\\Apps\\Lumio\\", ""));
  EXPECT_EQ(RegRead("DisplayName"), L"Lumio");
  EXPECT_EQ(RegRead("DisplayVersion"), L"1.2.3");
  EXPECT_EQ(RegRead("Publisher"), L"tallow808");
  EXPECT_EQ(RegRead("DisplayIcon"), L"C:\\Apps\\Lumio\\Lumio.exe,0");
  EXPECT_EQ(RegRead("InstallLocation"), L"C:\\Apps\\Lumio\\");
  EXPECT_EQ(RegRead("UninstallString"), L"\"C:\\Apps\\Lumio\\Uninstall.exe\" --uninstall");
  EXPECT_EQ(RegRead("QuietUninstallString"), L"\"C:\\Apps\\Lumio\\Uninstall.exe\" --uninstall /S");
  EXPECT_EQ(RegDword("EstimatedSize"), 2u);
  EXPECT_EQ(RegDword("NoModify"), 1u);
  EXPECT_EQ(RegDword("NoRepair"), 1u);
  auto existing = platform_->ExistingInstall();
  EXPECT_TRUE(existing.Found);
  // The trailing separator written into InstallLocation is dropped when ExistingInstall reads the
  // entry back.
  EXPECT_EQ(existing.InstallDir, "C:\\Apps\\Lumio");
  EXPECT_EQ(existing.Version, "1.2.3");

  platform_->DeleteUninstallRegistry();
  // A zero size leaves EstimatedSize unwritten, and a non-empty publisher replaces the default.
  meta.InstalledSize = 0;
  meta.Publisher = "Pub";
  ASSERT_TRUE(platform_->WriteUninstallRegistry(meta, "D:\\L", "D:\\L\\lumio-icon-0a1b2c3d.ico,0"));
  EXPECT_EQ(RegDword("EstimatedSize"), 0xFFFFFFFFu);  // not written
  EXPECT_EQ(RegRead("Publisher"), L"Pub");
  EXPECT_EQ(RegRead("DisplayIcon"), L"D:\\L\\lumio-icon-0a1b2c3d.ico,0");

  // A blank location is no installation.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(win::kUninstallKey).c_str(), 0,
                          KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  // Six bytes are two wide spaces plus the terminator: a blank location must read as no
  // installation.
  RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"  "), 6);
  RegCloseKey(key);
  EXPECT_FALSE(platform_->ExistingInstall().Found);
  // Deletion reports true only while the key exists, so a second call gives false.
  EXPECT_TRUE(platform_->DeleteUninstallRegistry());
  EXPECT_FALSE(platform_->DeleteUninstallRegistry());  // already gone
}

TEST_F(WindowsPlatformTest, FoldersAndDiskSpace) {
  EXPECT_TRUE(platform_->DefaultInstallDir().ends_with("\\Programs\\Lumio"));
  EXPECT_TRUE(platform_->DesktopShortcutPath().ends_with("\\Lumio.lnk"));
  EXPECT_TRUE(platform_->StartMenuShortcutPath().ends_with("\\Lumio.lnk"));
  // Three levels below the temporary directory do not exist yet, and the query must still succeed.
  auto free = platform_->FreeDiskSpace(base::path::Join({dir_, "a", "b", "c"}));
  ASSERT_TRUE(free) << free.error().Message();
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(base::win::PowerShellPath().value(),
            base::path::Join(base::Getenv("WINDIR"),
                             "System32\\WindowsPowerShell\\v1.0\\powershell.exe"));
  // The same object also serves as ResourceManager and webView2Ensurer. Unknown resource names
  // report present, while hevc reports absent without a provider.
  auto* rm = dynamic_cast<ResourceManager*>(platform_.get());
  ASSERT_NE(rm, nullptr);
  EXPECT_TRUE(rm->CheckResource("unknown"));
  EXPECT_FALSE(rm->CheckResource("hevc"));  // no provider in this build of the test
  EXPECT_NE(dynamic_cast<webView2Ensurer*>(platform_.get()), nullptr);
}

// Reads a shortcut back through the shell.
struct LinkInfo {
  std::wstring path, dir, desc, icon;
  int index = -1;
};
// COM is initialised single-threaded on a separate thread so the test thread's apartment stays
// untouched. The lambda fills `out` by reference, and join() keeps `out` alive until it finishes.
// The buffer is cleared before each getter, so one that fails leaves its field empty instead of
// repeating the previous string.
LinkInfo ReadLink(const std::string& link) {
  LinkInfo out;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* sl = nullptr;
    if (SUCCEEDED(CoCreateInstance(__uuidof(ShellLink), nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(IShellLinkW), reinterpret_cast<void**>(&sl)))) {
      IPersistFile* pf = nullptr;
      if (SUCCEEDED(sl->QueryInterface(__uuidof(IPersistFile), reinterpret_cast<void**>(&pf))) &&
          SUCCEEDED(pf->Load(Utf8ToWide(link).c_str(), STGM_READ))) {
        wchar_t buf[MAX_PATH] = L"";
        sl->GetPath(buf, MAX_PATH, nullptr, 0);
        out.path = buf;
        buf[0] = 0;
        sl->GetWorkingDirectory(buf, MAX_PATH);
        out.dir = buf;
        buf[0] = 0;
        sl->GetDescription(buf, MAX_PATH);
        out.desc = buf;
        buf[0] = 0;
        sl->GetIconLocation(buf, MAX_PATH, &out.index);
        out.icon = buf;
      }
      if (pf) pf->Release();
      sl->Release();
    }
    CoUninitialize();
  }).join();
  return out;
}

TEST_F(WindowsPlatformTest, ShortcutsAreWrittenAndRemoved) {
  std::string target = base::path::Join(dir_, "Lumio.exe");
  ASSERT_TRUE(base::WriteFile(target, "MZ"));
  // The parent folder does not exist, so CreateShortcut has to create it. The name contains a
  // space.
  std::string link = base::path::Join({dir_, "new folder", "Lumio.lnk"});
  std::string icon = base::path::Join(dir_, "lumio-icon-0a1b2c3d.ico");
  // The icon argument carries ",0", which the shell reports back as a separate path and index. The
  // non-ASCII description checks the UTF-8 round trip.
  auto st = platform_->CreateShortcut(link, target, dir_, icon + ",0", "Lumio 视频");
  ASSERT_TRUE(st) << st.error().Message();
  LinkInfo info = ReadLink(link);
  EXPECT_EQ(base::WideToUtf8(info.path), target);
  EXPECT_EQ(base::WideToUtf8(info.dir), dir_);
  EXPECT_EQ(base::WideToUtf8(info.desc), "Lumio 视频");
  EXPECT_EQ(base::WideToUtf8(info.icon), icon);
  EXPECT_EQ(info.index, 0);

  std::string bare = base::path::Join(dir_, "Bare.lnk");
  // A blank working directory and a blank description are stored as none, and an empty icon falls
  // back to the target.
  ASSERT_TRUE(platform_->CreateShortcut(bare, target, "  ", "", " "));
  info = ReadLink(bare);
  EXPECT_EQ(info.desc, L"");
  EXPECT_EQ(info.dir, L"");
  EXPECT_EQ(base::WideToUtf8(info.icon), target);  // the target stands in for the icon

  // Removing a shortcut that is already absent counts as success.
  EXPECT_TRUE(platform_->RemoveShortcut(base::path::Join(dir_, "missing.lnk")));
  // Opening with share mode 0 blocks deletion until the closer thread releases the handle after
  // one second. RemoveShortcut must therefore keep retrying at least that long, and the jthread
  // joins at scope exit.
  HANDLE h =
      CreateFileW(Utf8ToWide(link).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::jthread closer([h] {
    Sleep(1000);
    CloseHandle(h);
  });
  EXPECT_TRUE(platform_->RemoveShortcut(link));
  EXPECT_TRUE(base::IsNotExist(base::Lstat(link).error()));
}

// Starts the sample application from `dir` (copied there as Lumio.exe).
HANDLE StartSample(const std::string& dir, bool ignore_close) {
  std::string exe = base::path::Join(dir, "Lumio.exe");
  // The copy makes the image path dir\Lumio.exe, which is what the full-path match in
  // findRunningAppPIDs compares against.
  EXPECT_TRUE(CopyFileW(Utf8ToWide(LUMIO_SAMPLE_APP).c_str(), Utf8ToWide(exe).c_str(), FALSE));
  std::wstring cmd = L"\"" + Utf8ToWide(exe) + L"\"" + (ignore_close ? L" --ignore-close" : L"");
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  EXPECT_TRUE(
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  // Waits up to 5 s for the sample's message loop, so its window exists before CloseRunningApp
  // posts WM_CLOSE to windows. The caller owns the returned handle.
  WaitForInputIdle(pi.hProcess, 5000);
  return pi.hProcess;
}

TEST_F(WindowsPlatformTest, FindsAndClosesOnlyTheInstalledApp) {
  std::string installed = base::path::Join(dir_, "Installed");
  std::string other = base::path::Join(dir_, "Other");
  ASSERT_TRUE(base::MkdirAll(installed));
  ASSERT_TRUE(base::MkdirAll(other));
  // With no matching process, the call returns without waiting.
  EXPECT_TRUE(platform_->CloseRunningApp(installed));  // nothing runs: at once
  // The same file name in another directory must not count as the installed application.
  HANDLE stranger = StartSample(other, false);
  EXPECT_FALSE(platform_->HasRunningApp(installed).value());
  HANDLE app = StartSample(installed, false);
  EXPECT_TRUE(platform_->HasRunningApp(installed).value());
  auto st = platform_->CloseRunningApp(installed);
  EXPECT_TRUE(st) << st.error().Message();
  EXPECT_EQ(WaitForSingleObject(app, 5000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(app, &code);
  EXPECT_EQ(code, 0u);  // it closed itself on WM_CLOSE
  EXPECT_FALSE(platform_->HasRunningApp(installed).value());
  EXPECT_EQ(WaitForSingleObject(stranger, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // untouched

  // This copy ignores WM_CLOSE, so it survives the 8 s wait and is terminated with exit code 1.
  HANDLE stubborn = StartSample(installed, true);
  st = platform_->CloseRunningApp(installed);  // terminated after the 8 s grace period
  EXPECT_TRUE(st) << st.error().Message();
  EXPECT_EQ(WaitForSingleObject(stubborn, 5000), WAIT_OBJECT_0);
  GetExitCodeProcess(stubborn, &code);
  EXPECT_EQ(code, 1u);
  TerminateProcess(stranger, 0);
  for (HANDLE h : {stranger, app, stubborn}) CloseHandle(h);
}

TEST_F(WindowsPlatformTest, SelfDeleteStartsTheCleanupProcess) {
  // The prefix's PowerShell is replaced by a recorder for the length of the test.
  std::string ps = base::win::PowerShellPath().value();
  // PowerShell is restored from this copy before any assertion runs, so a failing expectation
  // still leaves the recorder uninstalled.
  std::string saved = ps + ".orig";
  ASSERT_TRUE(CopyFileW(Utf8ToWide(ps).c_str(), Utf8ToWide(saved).c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(Utf8ToWide(LUMIO_RECORD_ARGS).c_str(), Utf8ToWide(ps).c_str(), FALSE));
  std::string record = base::path::Join(dir_, "record.txt");
  // The recorder writes its command line, environment and working directory to this file.
  SetEnvironmentVariableW(L"LUMIO_RECORD_FILE", Utf8ToWide(record).c_str());
  // The child must see one value computed by the platform, not this inherited one.
  SetEnvironmentVariableW(L"LUMIO_SELF_UNINSTALL", L"stale");  // replaced, not duplicated

  std::string install = base::path::Join(dir_, "Lumio");
  ASSERT_TRUE(base::MkdirAll(install));
  EXPECT_TRUE(platform_->ScheduleSelfDeleteDir("  "));  // blank: nothing started
  ASSERT_TRUE(platform_->ScheduleSelfDeleteDir(install));
  std::string got;
  // Polls for up to 100 × 50 ms = 5 s until the recorder has written its working directory.
  for (int i = 0; i < 100 && got.find("cwd=") == std::string::npos; ++i) {
    Sleep(50);
    got = base::ReadFile(record).value_or("");
  }
  CopyFileW(Utf8ToWide(saved).c_str(), Utf8ToWide(ps).c_str(), FALSE);
  DeleteFileW(Utf8ToWide(saved).c_str());
  SetEnvironmentVariableW(L"LUMIO_SELF_UNINSTALL", nullptr);

  EXPECT_NE(got.find("LUMIO_UNINSTALL_DIR=" + install + "\n"), std::string::npos) << got;
  EXPECT_NE(got.find("LUMIO_UNINSTALL_PID=" + std::to_string(GetCurrentProcessId()) + "\n"),
            std::string::npos);
  // This test program is not the directory's Uninstall.exe.
  EXPECT_NE(got.find("LUMIO_SELF_UNINSTALL=0\n"), std::string::npos);
  EXPECT_NE(got.find("-NoProfile -NonInteractive -Command \"if ($env:LUMIO_SELF_UNINSTALL"),
            std::string::npos);
  // The clean-up process starts in the temporary directory, not inside the directory it is meant
  // to delete.
  EXPECT_NE(got.find("cwd=" + base::TempDir()), std::string::npos);
  // A single cmdline line shows that only one process started, so the blank call started nothing.
  EXPECT_EQ(got.find("cmdline="), got.rfind("cmdline="));  // started once
}

}  // namespace
}  // namespace lumio::installer
