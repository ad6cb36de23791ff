// Windows services of HEVC provisioning: the PowerShell child process with
// its output pipe, and the running Windows build.
#include <windows.h>

#include <atomic>
#include <thread>

#include "base/file.h"
#include "base/path.h"
#include "base/system_windows.h"
#include "base/utf.h"
#include "internal/media/hevc.h"

namespace lumio::media {
namespace {

// Owns one Win32 handle; reset closes it unless it is null or INVALID_HANDLE_VALUE (what
// CreateFileW returns on failure), then sets it to null, so a second reset does nothing.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

}  // namespace

base::Result<std::string> powershellPath() { return base::win::PowerShellPath(); }

base::Result<std::string> runPowerShell(const base::Context& ctx, std::string_view script,
                                        const PercentFn& percent,
                                        const std::vector<EnvEntry>& env) {
  // A canceled context stops the call before any process exists, giving "media: start PowerShell:
  // context canceled".
  if (base::Error e = ctx.Err(); !e.IsNull()) {
    return base::Fail(base::Wrap("media: start PowerShell: ", e));
  }
  // The executable comes from a fixed system location and is passed as the application name to
  // CreateProcessW, so no search path is consulted.
  auto ps = powershellPath();
  if (!ps) return base::Fail(base::Wrap("media: start PowerShell: ", ps.error()));
  const std::wstring app = base::Utf8ToWide(*ps);
  // The script travels encoded through -EncodedCommand, so its text is never parsed as part of the
  // command line; the quotes keep a path containing spaces intact.
  std::wstring cmd = L"\"" + app +
                     L"\" -NoProfile -NonInteractive -ExecutionPolicy Bypass -EncodedCommand " +
                     base::Utf8ToWide(encodePowerShell(script));

  // Handles created with these attributes are inheritable; the read end is made non-inheritable
  // right after.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  Handle read, write, nul;
  if (!CreatePipe(&read.h, &write.h, &sa, 0)) {
    return base::Fail(base::Error::Win32(GetLastError(), "CreatePipe"));
  }
  // Only the child's ends may be inherited; a child holding the read end would keep the pipe open.
  SetHandleInformation(read.h, HANDLE_FLAG_INHERIT, 0);
  // Standard input and error go nowhere.
  nul.h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                      OPEN_EXISTING, 0, nullptr);
  if (nul.h == INVALID_HANDLE_VALUE) {
    return base::Fail(base::Error::Win32(GetLastError(), "open NUL"));
  }

  // Only these two handles are inherited, whatever else is open.
  HANDLE inherit[2] = {write.h, nul.h};
  SIZE_T attrSize = 0;
  // The first call only reports the buffer size (and fails by design); the second one actually
  // initializes the list.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
  std::vector<char> attrBuf(attrSize);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize) ||
      !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit,
                                 sizeof inherit, nullptr, nullptr)) {
    return base::Fail(base::Error::Win32(GetLastError(), "UpdateProcThreadAttribute"));
  }
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = write.h;
  si.StartupInfo.hStdError = nul.h;
  si.lpAttributeList = attrs;
  std::wstring block;
  if (!env.empty()) block = base::win::EnvironmentWith(env);
  PROCESS_INFORMATION pi{};
  BOOL started =
      CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                     env.empty() ? nullptr : block.data(), nullptr, &si.StartupInfo, &pi);
  // Saved at once because DeleteProcThreadAttributeList may overwrite the last error.
  DWORD startErr = GetLastError();
  DeleteProcThreadAttributeList(attrs);
  if (!started) {
    return base::Fail(
        base::Wrap("media: start PowerShell: ", base::Error::Win32(startErr, "exec " + *ps)));
  }
  Handle process{pi.hProcess}, thread{pi.hThread};
  // Our copies must go, or the pipe never reports its end.
  write.reset();
  nul.reset();

  // Polls every 100 ms; when the context is done it terminates the child with exit code 1 and
  // waits for it, and killing the child also closes its pipe end, which ends the read loop below.
  std::atomic<bool> killed{false};
  std::thread watcher([&] {
    while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
      if (ctx.Done()) {
        killed = true;
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        return;
      }
    }
  });

  PowerShellOutput out(percent);
  char buf[8192];
  for (;;) {
    DWORD n = 0;
    // The read fails or returns zero bytes once every write end is closed, that is, when the child
    // has exited.
    if (!ReadFile(read.h, buf, sizeof buf, &n, nullptr) || n == 0) break;
    // After an over-long line the rest is still drained, so the child never
    // blocks on a full pipe.
    out.Feed(std::string_view(buf, n));
  }
  out.Finish();
  // Joined only after the pipe ends; by then the child has exited on its own or been killed, so
  // the watcher's loop stops.
  watcher.join();

  // A result parsed from the output wins whatever the exit code is.
  if (out.Result()) return *out.Result();
  std::string outcome = "<nil>";
  DWORD code = 0;
  // Without a result, the reason is the cancellation message, a nonzero exit status, or "<nil>"
  // for a clean exit.
  if (killed) {
    outcome = ctx.Err().Message();
  } else if (GetExitCodeProcess(pi.hProcess, &code) && code != 0) {
    outcome = "exit status " + std::to_string(code);
  }
  return base::Fail("media: PowerShell exited without a result: " + outcome);
}

uint16_t windowsBuildNumber() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  // RtlGetVersion is looked up at runtime in ntdll; any failure gives 0, the same answer as off
  // Windows.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  auto get = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get == nullptr) return 0;
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;  // 284
  if (get(&info) != 0) return 0;
  // Truncated to 16 bits; present build numbers such as 22631 fit.
  return static_cast<uint16_t>(info.dwBuildNumber);
}

}  // namespace lumio::media
