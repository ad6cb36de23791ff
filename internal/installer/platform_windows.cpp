/*
 * Implements the installer's platform interface on Windows. Registry values under
 * HKEY_CURRENT_USER record the installation and the login entry, and known folders and environment
 * variables supply the shortcut, install and data locations. Processes are started with
 * CreateProcessW, using arguments quoted by QuoteArg. Component checks and installs are passed to
 * the callbacks in the ComponentProviders given to NewWindowsPlatform. ScheduleSelfDeleteDir
 * starts a hidden PowerShell that runs selfDeleteScript and receives the directory, this process's
 * ID and a self flag through its environment.
 */
#include "internal/installer/platform_windows.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

#include "base/file.h"
#include "base/path.h"
#include "base/system_windows.h"
#include "base/utf.h"
#include "internal/installer/file_identity.h"
#include "internal/installer/shortcut_windows.h"

namespace lumio::installer {

// Defined with the process helpers.
base::Status closeRunningAppImpl(const std::string& exe);

namespace {

using base::Utf8ToWide;
using base::WideToUtf8;

// Both keys hold the login value named by kLoginValue. DeleteLoginEntry removes it from each.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kStartupApprovedKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t kLoginValue[] = L"dev.tallow.lumio";

// Registry failures are passed on as the system's own error text.
base::Error RegErr(LSTATUS code) { return base::Error::Win32(static_cast<uint32_t>(code), ""); }

// First asks for the size, then reads. The buffer holds one extra wide character because a stored
// string need not end in a NUL. Trailing NULs are then stripped. A missing value, a non-string
// type or an empty value gives "".
std::string RegString(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return "";
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return "";
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) !=
      ERROR_SUCCESS) {
    return "";
  }
  buf.resize(size / sizeof(wchar_t));
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  return WideToUtf8(buf);
}

LSTATUS SetString(HKEY key, const wchar_t* name, const std::string& value) {
  std::wstring w = Utf8ToWide(value);
  // The byte count includes the terminating NUL.
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                        static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
}

LSTATUS SetDword(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value);
}

// The two known folders the installer asks for, spelled out here: naming
// FOLDERID_* would link the system's whole table of GUIDs into the program.
constexpr KNOWNFOLDERID kDesktopFolder = {
    0xb4bfcc3a, 0xdb2c, 0x424c, {0xb0, 0x29, 0x7f, 0xe9, 0x9a, 0x87, 0xc6, 0x41}};
constexpr KNOWNFOLDERID kProgramsFolder = {
    0xa77f5d77, 0x2e2b, 0x44c3, {0xa6, 0xa2, 0xab, 0xa6, 0x01, 0x05, 0x4a, 0x51}};

// CoTaskMemFree is called even when the call fails, because the shell may still have allocated
// `p`, and freeing a null pointer does nothing.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR p = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &p)) && p) out = WideToUtf8(p);
  CoTaskMemFree(p);
  return out;
}

// Used as the fallback when the known-folder and per-variable lookups give nothing.
std::string HomeDir() { return base::Getenv("USERPROFILE"); }

base::Result<std::string> AbsolutePath(const std::string& p) {
  std::wstring w = Utf8ToWide(p);
  // The first call returns the buffer size needed, including the NUL. The second returns the
  // length without it, which the resize applies.
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return base::Fail(base::Error::Win32(GetLastError(), "GetFullPathName " + p));
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, out.data(), nullptr);
  if (n == 0) return base::Fail(base::Error::Win32(GetLastError(), "GetFullPathName " + p));
  out.resize(n);
  return WideToUtf8(out);
}

// Builds one command-line argument the way the C runtime parses it back.
std::wstring QuoteArg(const std::wstring& arg) {
  // Arguments with no whitespace or quote pass as they are. An empty argument becomes "" so that
  // it still counts as an argument.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // Backslashes count as literal only when no quote follows them. Before a quote they are
      // doubled and one more escapes the quote, so a"b becomes "a\"b".
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// Implements both optional interfaces as well, so the engine's type test on the Platform object
// finds them.
class WindowsPlatform final : public Platform, public ResourceManager, public webView2Ensurer {
 public:
  explicit WindowsPlatform(ComponentProviders p) : providers_(std::move(p)) {}

  base::Status CloseRunningApp(const std::string& install_dir) override {
    return closeRunningAppImpl(base::path::Join(base::path::Clean(install_dir), "Lumio.exe"));
  }

  base::Status CreateShortcut(const std::string& link_path, const std::string& target,
                              const std::string& work_dir, const std::string& icon_location,
                              const std::string& description) override {
    return win::CreateShortcut(link_path, target, work_dir, icon_location, description);
  }

  std::string DefaultInstallDir() override {
    // LOCALAPPDATA first, then USERPROFILE\AppData\Local. The result is empty when neither
    // variable is set.
    std::string base = base::Getenv("LOCALAPPDATA");
    if (base.empty()) {
      std::string home = HomeDir();
      if (home.empty()) return "";
      base = base::path::Join({home, "AppData", "Local"});
    }
    return base::path::Join({base, "Programs", "Lumio"});
  }

  base::Status DeleteLoginEntry() override {
    for (const wchar_t* k : {kRunKey, kStartupApprovedKey}) {
      HKEY key;
      // A missing key or value is skipped and any error is ignored, which is why the result is
      // always success.
      if (RegOpenKeyExW(HKEY_CURRENT_USER, k, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kLoginValue);
        RegCloseKey(key);
      }
    }
    return {};
  }

  base::Status DeleteUninstallRegistry() override {
    LSTATUS st = RegDeleteKeyW(HKEY_CURRENT_USER, Utf8ToWide(win::kUninstallKey).c_str());
    if (st != ERROR_SUCCESS) return base::Fail(RegErr(st));
    return {};
  }

  std::string DesktopShortcutPath() override {
    std::string desktop = KnownFolder(kDesktopFolder);
    if (!desktop.empty()) return base::path::Join(desktop, "Lumio.lnk");
    std::string home = HomeDir();
    if (home.empty()) return "";
    return base::path::Join({home, "Desktop", "Lumio.lnk"});
  }

  lumio::installer::ExistingInstall ExistingInstall() override {
    lumio::installer::ExistingInstall out;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Utf8ToWide(win::kUninstallKey).c_str(), 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS) {
      return out;
    }
    std::string location = RegString(key, L"InstallLocation");
    std::string version = RegString(key, L"DisplayVersion");
    RegCloseKey(key);
    // An entry with a blank InstallLocation counts as no installation, even when DisplayVersion is
    // set.
    if (base::TrimSpace(location).empty()) return out;
    out.Found = true;
    out.InstallDir = base::path::Clean(location);
    out.Version = std::string(base::TrimSpace(version));
    return out;
  }

  base::Result<uint64_t> FreeDiskSpace(const std::string& path) override {
    std::string p = base::path::Clean(path);
    // Climbs to the nearest existing ancestor, because the target directory may not exist yet. For
    // example, when only C:\x of C:\x\y\z exists, C:\x is queried. Path::Dir returning its input
    // ends the climb at the root.
    while (!base::Lstat(p)) {
      std::string parent = base::path::Dir(p);
      if (parent == p) break;
      p = parent;
    }
    ULARGE_INTEGER avail;
    if (!GetDiskFreeSpaceExW(Utf8ToWide(p).c_str(), &avail, nullptr, nullptr)) {
      return base::Fail(base::Error::Win32(GetLastError(), "GetDiskFreeSpaceEx " + p));
    }
    return avail.QuadPart;
  }

  base::Result<bool> HasRunningApp(const std::string& install_dir) override {
    auto pids =
        win::findRunningAppPIDs(base::path::Join(base::path::Clean(install_dir), "Lumio.exe"));
    if (!pids) return base::Fail(pids.error());
    return !pids->empty();
  }

  base::Status LaunchApp(const std::string& exe_path) override {
    std::wstring exe = Utf8ToWide(exe_path);
    // CreateProcessW may write into its command line, so the call gets a mutable buffer. The
    // quoted executable becomes argv[0].
    std::wstring cmd = QuoteArg(exe);
    std::wstring dir = Utf8ToWide(base::path::Dir(exe_path));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                        &si, &pi)) {
      return base::Fail(base::Error::Win32(GetLastError(), "start " + exe_path));
    }
    // Closing the handles does not end the process. The app keeps running and is not waited for.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
  }

  void RefreshShellIcons(std::span<const std::string> paths) override {
    for (const auto& p : paths) {
      // Blank paths are skipped, and so are paths with an embedded NUL, which the wide C string
      // would cut short.
      if (base::TrimSpace(p).empty() || p.find('\0') != std::string::npos) continue;
      std::wstring w = Utf8ToWide(p);
      SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW | SHCNF_FLUSH, w.c_str(), nullptr);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSH, nullptr, nullptr);
  }

  base::Status RemoveShortcut(const std::string& link_path) override {
    return win::RemoveShortcut(link_path);
  }

  base::Status RemoveUserDataDirs() override {
    for (const char* var : {"APPDATA", "LOCALAPPDATA"}) {
      std::string dir = base::Getenv(var);
      // Errors are ignored; a missing variable only skips that directory.
      if (!dir.empty()) (void)base::RemoveAll(base::path::Join(dir, "Lumio"));
    }
    return {};
  }

  base::Status ScheduleSelfDeleteDir(const std::string& install_dir) override {
    // A blank directory is a no-op success.
    if (base::TrimSpace(install_dir).empty()) return {};
    auto dir = AbsolutePath(install_dir);
    if (!dir) return base::Fail(dir.error());
    auto ps = base::win::PowerShellPath();
    if (!ps) return base::Fail(ps.error());

    bool self = false;
    // `self` is true only when this running executable is the install directory's Uninstall.exe,
    // compared by file identity, not by path. In that case the script waits for this process to
    // exit and then deletes the file.
    if (auto exe = base::ExecutablePath()) {
      auto mine = fileIdentity(*exe);
      auto theirs = fileIdentity(base::path::Join(*dir, "Uninstall.exe"));
      self = mine && theirs && *mine == *theirs;
    }
    std::wstring env = base::win::EnvironmentWith({
        {"LUMIO_UNINSTALL_DIR", *dir},
        {"LUMIO_UNINSTALL_PID", std::to_string(GetCurrentProcessId())},
        {"LUMIO_SELF_UNINSTALL", self ? "1" : "0"},
    });
    std::wstring app = Utf8ToWide(*ps);
    std::wstring cmd = QuoteArg(app) + L" -NoProfile -NonInteractive -Command " +
                       QuoteArg(Utf8ToWide(win::selfDeleteScript()));
    // The child runs in the temp directory so that its current directory does not keep the install
    // directory from being removed.
    std::wstring cwd = Utf8ToWide(base::TempDir());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi{};
    // The environment block is wide, so CREATE_UNICODE_ENVIRONMENT is required. CREATE_NO_WINDOW
    // and SW_HIDE keep the console hidden.
    if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, env.data(), cwd.c_str(), &si,
                        &pi)) {
      return base::Fail(base::Error::Win32(GetLastError(), "start " + *ps));
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return {};
  }

  std::string StartMenuShortcutPath() override {
    std::string programs = KnownFolder(kProgramsFolder);
    // Falls back to the Start Menu Programs folder under APPDATA when the known folder is
    // unavailable.
    if (!programs.empty()) return base::path::Join(programs, "Lumio.lnk");
    std::string appdata = base::Getenv("APPDATA");
    if (appdata.empty()) return "";
    return base::path::Join({appdata, "Microsoft\\Windows\\Start Menu\\Programs", "Lumio.lnk"});
  }

  base::Status WriteUninstallRegistry(const Metadata& meta, const std::string& install_dir,
                                      const std::string& display_icon) override {
    HKEY key;
    LSTATUS st = RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToWide(win::kUninstallKey).c_str(), 0,
                                 nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (st != ERROR_SUCCESS) return base::Fail(RegErr(st));
    std::string exe = meta.ExeName.empty() ? "Lumio.exe" : meta.ExeName;
    // Without an explicit icon, the registry points at the executable's first icon resource
    // (",0").
    std::string icon = base::TrimSpace(display_icon).empty()
                           ? base::path::Join(install_dir, exe) + ",0"
                           : display_icon;
    std::string uninstaller = base::path::Join(install_dir, "Uninstall.exe");
    const std::pair<const wchar_t*, std::string> values[] = {
        {L"DisplayName", "Lumio"},
        {L"DisplayVersion", meta.Version},
        {L"DisplayIcon", icon},
        {L"Publisher", meta.Publisher.empty() ? "tallow808" : meta.Publisher},
        {L"InstallLocation", install_dir},
        {L"UninstallString", "\"" + uninstaller + "\" --uninstall"},
        {L"QuietUninstallString", "\"" + uninstaller + "\" --uninstall /S"},
    };
    for (const auto& [name, value] : values) {
      // The first failing string value closes the key and fails the whole call. Values already
      // written stay.
      if (LSTATUS e = SetString(key, name, value); e != ERROR_SUCCESS) {
        RegCloseKey(key);
        return base::Fail(RegErr(e));
      }
    }
    if (meta.InstalledSize > 0) {
      // Recorded in KiB, rounded up, so 1025 bytes becomes 2. The DWORD writes that follow ignore
      // their result.
      SetDword(key, L"EstimatedSize", static_cast<DWORD>((meta.InstalledSize + 1023) / 1024));
    }
    SetDword(key, L"NoModify", 1);
    SetDword(key, L"NoRepair", 1);
    RegCloseKey(key);
    return {};
  }

  // Runtime components.
  bool CheckResource(std::string_view id) override {
    // A missing probe callback means the component is reported absent. Any ID other than "hevc"
    // and "webview2" counts as present.
    if (id == "hevc") return providers_.hasHEVCDecoder && providers_.hasHEVCDecoder();
    if (id == "webview2") return providers_.hasWebView2Runtime && providers_.hasWebView2Runtime();
    return true;
  }

  base::Result<bool> EnsureResource(const base::Context& ctx, std::string_view id,
                                    const DetailFn& detail) override {
    if (id == "hevc") {
      // Returns true when the component was already present, before any provider is asked to
      // install it.
      if (CheckResource("hevc")) return true;
      if (!providers_.installHEVC) {
        return base::Fail("media: HEVC provisioning is not part of this build");
      }
      return providers_.installHEVC(ctx, [&detail](int pct) {
        if (!detail) return;
        char line[160];
        // Turns each percentage from the provider into one progress line. It is dropped when no
        // `detail` callback was given.
        std::snprintf(line, sizeof line, "正在下载并安装微软免费 HEVC 视频扩展… %d%%", pct);
        detail(line);
      });
    }
    if (id == "webview2") {
      if (CheckResource("webview2")) return true;
      if (!providers_.installWebView2Silent) {
        return base::Fail("WebView2 provisioning is not part of this build");
      }
      if (auto st = providers_.installWebView2Silent(ctx, detail); !st) {
        return base::Fail(st.error());
      }
      // A successful installer run is checked again. Only a runtime that is now detected returns
      // false, meaning it was installed by this call.
      if (CheckResource("webview2")) return false;
      return base::Fail("安装完成后仍未检测到 WebView2 运行时，可在登录时点击「一键安装」");
    }
    return true;
  }

  base::Status EnsureWebView2Runtime(const base::Context& ctx, const DetailFn& detail) override {
    // The older interface keeps only success or failure and drops the was-present flag.
    auto r = EnsureResource(ctx, "webview2", detail);
    if (!r) return base::Fail(r.error());
    return {};
  }

 private:
  ComponentProviders providers_;
};

}  // namespace

std::unique_ptr<Platform> NewWindowsPlatform(ComponentProviders providers) {
  return std::make_unique<WindowsPlatform>(std::move(providers));
}

namespace win {

const std::string& selfDeleteScript() {
  // Runs only when the self flag is "1". It waits for the uninstaller process to exit, then tries
  // to delete Uninstall.exe up to 20 times, 250 ms apart, while the file is still locked. It then
  // removes the directory non-recursively; if files remain, the IOException is swallowed and the
  // directory stays.
  static const std::string script =
      "if ($env:LUMIO_SELF_UNINSTALL -eq '1') {\n"
      "\tWait-Process -Id ([int]$env:LUMIO_UNINSTALL_PID) -ErrorAction SilentlyContinue\n"
      "\t$file = [IO.Path]::Combine($env:LUMIO_UNINSTALL_DIR, 'Uninstall.exe')\n"
      "\tfor ($attempt = 0; $attempt -lt 20; $attempt++) {\n"
      "\t\ttry {\n"
      "\t\t\t[IO.File]::Delete($file)\n"
      "\t\t\tbreak\n"
      "\t\t} catch [IO.IOException], [UnauthorizedAccessException] {\n"
      "\t\t\tStart-Sleep -Milliseconds 250\n"
      "\t\t}\n"
      "\t}\n"
      "}\n"
      "try {\n"
      "\t[IO.Directory]::Delete($env:LUMIO_UNINSTALL_DIR, $false)\n"
      "} catch [IO.IOException] {\n"
      "}";
  return script;
}

}  // namespace win

}  // namespace lumio::installer
