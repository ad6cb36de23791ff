// Running the bootstrapper: silently first, through the elevation prompt
// when Windows says it needs administrator rights; and checking, before
// either, that the vendor signed it.
#include <windows.h>
// windows.h first.
#include <shellapi.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>

#include "base/path.h"
#include "base/utf.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

// Poll interval for both wait loops. Each timeout is a chance to see context cancellation, so a
// cancel takes effect within about this long.
constexpr DWORD kWaitStepMs = 100;
// ERROR_ELEVATION_REQUIRED, which not every SDK names.
constexpr DWORD kErrorElevationRequired = 740;

// Closes a process or thread handle at scope exit, so every return after launch releases it. Null
// and INVALID_HANDLE_VALUE are skipped.
struct HandleCloser {
  HANDLE h;
  ~HandleCloser() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// The simple display name of the certificate that signed the file, after
// WinVerifyTrust accepted it.
std::string signerName(HANDLE state) {
  // Walks the verification state: provider data, then the first signer, then the first certificate
  // of its chain. Any missing link yields an empty name.
  CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(state);
  if (prov == nullptr) return "";
  CRYPT_PROVIDER_SGNR* sgnr = WTHelperGetProvSignerFromChain(prov, 0, FALSE, 0);
  if (sgnr == nullptr || sgnr->csCertChain == 0 || sgnr->pasCertChain == nullptr) return "";
  PCCERT_CONTEXT cert = sgnr->pasCertChain[0].pCert;
  if (cert == nullptr) return "";
  wchar_t name[256] = {};
  // The returned count includes the terminator, so 1 means an empty name. Names longer than 255
  // characters are cut to fit the buffer.
  DWORD n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
  return n > 1 ? base::WideToUtf8(name) : "";
}

}  // namespace

// Both checks must pass: a valid signature (no UI, no revocation checks) and a signer display name
// exactly equal to kVendorSigner.
base::Status verifyBootstrapperSignature(const std::string& path) {
  std::wstring wpath = base::Utf8ToWide(path);
  WINTRUST_FILE_INFO file{};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = wpath.c_str();
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  // VERIFY keeps the verification state open so signerName can read it. The CLOSE call below
  // releases that state and runs whatever rc was.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG rc = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  std::string signer;
  if (rc == 0) signer = signerName(data.hWVTStateData);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (rc != 0) {
    return base::Fail(base::Wrap("WebView2 安装程序签名无效：",
                                 base::Error::Win32(static_cast<uint32_t>(rc), "WinVerifyTrust")));
  }
  // The comparison is exact and case-sensitive. An unreadable signer name, which comes back empty,
  // also fails here.
  if (signer != kVendorSigner) {
    return base::Fail("WebView2 安装程序的签名者不是微软：" + signer);
  }
  return {};
}

// Starts the bootstrapper hidden, with its own folder as working directory. It polls until the
// process exits or the context is cancelled, and turns a nonzero exit code into an error.
base::Status runSilentInstaller(const base::Context& ctx, const std::string& path) {
  if (base::Error e = ctx.Err(); !e.IsNull()) return base::Fail(e);
  const std::wstring wpath = base::Utf8ToWide(path);
  const std::wstring wdir = base::Utf8ToWide(base::path::Dir(path));
  // The executable path is quoted as the first argument so that a path containing spaces stays one
  // argument in the child's command line.
  std::wstring cmd = L"\"" + wpath + L"\" /silent /install";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  // cmd.data() is passed as writable storage because CreateProcessW may modify the command-line
  // buffer.
  if (!CreateProcessW(wpath.c_str(), cmd.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, nullptr, wdir.c_str(), &si,
                      &pi)) {
    // The error code is read first, before other calls can change the thread's last error.
    DWORD code = GetLastError();
    // A cancellation that arrived meanwhile takes precedence over the launch error.
    if (base::Error e = ctx.Err(); !e.IsNull()) return base::Fail(e);
    // The bootstrapper's manifest may demand administrator rights, so that
    // it cannot even start here.
    if (code == kErrorElevationRequired) return runElevatedInstaller(ctx, path, "/silent /install");
    return base::Fail(
        base::Wrap("静默安装 WebView2 失败：", base::Error::Win32(code, "fork/exec " + path)));
  }
  HandleCloser process{pi.hProcess}, thread{pi.hThread};
  for (;;) {
    DWORD w = WaitForSingleObject(pi.hProcess, kWaitStepMs);
    if (w == WAIT_OBJECT_0) break;
    if (w == WAIT_TIMEOUT) {
      // On cancel, the child is terminated and given up to 5 seconds to end before the context's
      // error is returned.
      if (base::Error e = ctx.Err(); !e.IsNull()) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
        return base::Fail(e);
      }
      continue;
    }
    // Any other wait result counts as failure: the child is terminated and the last error is
    // reported.
    DWORD code = GetLastError();
    TerminateProcess(pi.hProcess, 1);
    return base::Fail(
        base::Wrap("静默安装 WebView2 失败：", base::Error::Win32(code, "WaitForSingleObject")));
  }
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &exit_code)) {
    return base::Fail(base::Wrap("静默安装 WebView2 失败：",
                                 base::Error::Win32(GetLastError(), "GetExitCodeProcess")));
  }
  if (exit_code == 0) return {};
  // A nonzero exit is reported as the cancellation when the context was cancelled meanwhile.
  // Otherwise exit code 1, for example, gives a message ending in "exit status 1".
  if (base::Error e = ctx.Err(); !e.IsNull()) return base::Fail(e);
  return base::Fail(base::Wrap("静默安装 WebView2 失败：",
                               base::Error::New("exit status " + std::to_string(exit_code))));
}

// The runas verb shows the elevation prompt. SEE_MASK_NOCLOSEPROCESS asks for a process handle to
// wait on.
base::Status runElevatedInstaller(const base::Context& ctx, const std::string& path,
                                  const std::string& params) {
  const std::wstring wpath = base::Utf8ToWide(path);
  const std::wstring wparams = base::Utf8ToWide(params);
  const std::wstring wdir = base::Utf8ToWide(base::path::Dir(path));
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = wpath.c_str();
  info.lpParameters = wparams.c_str();
  info.lpDirectory = wdir.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    return base::Fail(base::Wrap("无法启动管理员安装程序：",
                                 base::Error::Win32(GetLastError(), "ShellExecuteExW")));
  }
  // Without a process handle there is nothing to wait on, and the call counts as success.
  if (info.hProcess == nullptr) return {};
  HandleCloser process{info.hProcess};
  for (;;) {
    DWORD w = WaitForSingleObject(info.hProcess, kWaitStepMs);
    if (w == WAIT_OBJECT_0) break;
    if (w == WAIT_TIMEOUT) {
      // The elevated process is not ours to kill; only stop waiting.
      if (base::Error e = ctx.Err(); !e.IsNull()) return base::Fail(e);
      continue;
    }
    // WAIT_FAILED reports the last error. Any other unexpected result is reported with its value
    // in hexadecimal.
    if (w == WAIT_FAILED) {
      return base::Fail(base::Error::Win32(GetLastError(), "WaitForSingleObject"));
    }
    char msg[64];
    std::snprintf(msg, sizeof msg, "等待安装程序结束失败（状态 0x%lx）",
                  static_cast<unsigned long>(w));
    return base::Fail(msg);
  }
  DWORD exit_code = 0;
  // Only an exit code that could be read and is nonzero fails the call. For example, 3 gives a
  // message ending in 3.
  if (GetExitCodeProcess(info.hProcess, &exit_code) && exit_code != 0) {
    return base::Fail("安装程序退出码 " + std::to_string(static_cast<unsigned long>(exit_code)));
  }
  return {};
}

}  // namespace lumio::wv2
