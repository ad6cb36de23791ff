// Finding and closing running copies of the installed application.
#include <windows.h>

#include <tlhelp32.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/platform_windows.h"

namespace lumio::installer {

namespace win {

// Resolves exe_path to a cleaned absolute path, then walks a process snapshot. Entries are first
// filtered cheaply by base name, ignoring case, and each candidate is confirmed by comparing its
// full image path, also ignoring case. PID 0, this process and processes that cannot be opened are
// skipped, not reported.
base::Result<std::vector<uint32_t>> findRunningAppPIDs(const std::string& exe_path) {
  std::wstring wide = base::Utf8ToWide(exe_path);
  // With a zero-length buffer the call returns the size needed including the terminator, say 15
  // for a 14-character path. The second call returns 14, so resize drops the trailing NUL.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return base::Fail(base::Error::Win32(GetLastError(), "GetFullPathName"));
  std::wstring abs(n, L'\0');
  abs.resize(GetFullPathNameW(wide.c_str(), n, abs.data(), nullptr));
  const std::string target = base::path::Clean(base::WideToUtf8(abs));
  const std::string name = base::path::Base(target);

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) {
    return base::Fail(base::Error::Win32(GetLastError(), "CreateToolhelp32Snapshot"));
  }
  std::vector<uint32_t> pids;
  PROCESSENTRY32W pe{};
  pe.dwSize = sizeof pe;
  const DWORD self = GetCurrentProcessId();
  BOOL ok = Process32FirstW(snap, &pe);
  while (ok) {
    if (pe.th32ProcessID != 0 && pe.th32ProcessID != self &&
        base::EqualFold(base::WideToUtf8(pe.szExeFile), name)) {
      if (HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID)) {
        wchar_t buf[1024];
        // Passed in as the buffer size in characters and updated to the length actually written.
        DWORD len = 1024;
        if (QueryFullProcessImageNameW(h, 0, buf, &len) &&
            base::EqualFold(base::path::Clean(base::WideToUtf8(std::wstring_view(buf, len))),
                            target)) {
          pids.push_back(pe.th32ProcessID);
        }
        CloseHandle(h);
      }
    }
    ok = Process32NextW(snap, &pe);
  }
  // Read before CloseHandle can change it: ERROR_NO_MORE_FILES marks the normal end of the list,
  // and any other code is a failed enumeration.
  DWORD err = GetLastError();
  CloseHandle(snap);
  if (err != ERROR_NO_MORE_FILES) return base::Fail(base::Error::Win32(err, "Process32Next"));
  return pids;
}

}  // namespace win

namespace {

// Polls every 150 ms and stops on an error, on no matches, or once the timeout has passed. It
// returns the PIDs still running, so the caller can act on the survivors.
base::Result<std::vector<uint32_t>> waitForAppExit(const std::string& exe,
                                                   std::chrono::milliseconds timeout) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto pids = win::findRunningAppPIDs(exe);
    if (!pids || pids->empty()) return pids;
    if (std::chrono::steady_clock::now() > start + timeout) return pids;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

// One enumeration at a time: the set of target processes is process-wide.
std::mutex g_closeMu;

// Posts without waiting, so a hung window cannot block the enumeration. Returning TRUE continues
// through every top-level window.
BOOL CALLBACK PostCloseToTargets(HWND hwnd, LPARAM param) {
  const auto* targets = reinterpret_cast<const std::set<DWORD>*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (targets->count(pid)) PostMessageW(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

void postWMCloseToPIDs(const std::vector<uint32_t>& pids) {
  std::lock_guard lock(g_closeMu);
  std::set<DWORD> targets(pids.begin(), pids.end());
  // `targets` lives in this frame, and EnumWindows returns only after its last callback, so the
  // pointer passed as LPARAM stays valid throughout.
  EnumWindows(PostCloseToTargets, reinterpret_cast<LPARAM>(&targets));
}

}  // namespace

// Asks every matching process to close, then allows 8 s. Survivors are terminated with exit code 1
// and given another 6 s. Any process still running is reported by PID, for example "pids=[412
// 980]".
base::Status closeRunningAppImpl(const std::string& exe) {
  auto pids = win::findRunningAppPIDs(exe);
  if (!pids) return base::Fail(pids.error());
  if (pids->empty()) return {};
  postWMCloseToPIDs(*pids);
  auto left = waitForAppExit(exe, std::chrono::seconds(8));
  if (!left) return base::Fail(left.error());
  if (left->empty()) return {};
  for (uint32_t pid : *left) {
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
      TerminateProcess(h, 1);
      CloseHandle(h);
    }
  }
  left = waitForAppExit(exe, std::chrono::seconds(6));
  if (!left) return base::Fail(left.error());
  if (left->empty()) return {};
  std::string list;
  for (uint32_t pid : *left) list += (list.empty() ? "" : " ") + std::to_string(pid);
  return base::Fail("进程未能退出 (pids=[" + list + "])");
}

}  // namespace lumio::installer
