// Test helper: waits up to N seconds for a message box (a "#32770" dialog),
// appends its title and text to FILE as UTF-8, and presses its OK button by
// posting WM_COMMAND. Exits 0 when a dialog was closed, 1 when none came.
// Usage: lumio-close-dialog SECONDS FILE
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Found {
  HWND hwnd = nullptr;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
  wchar_t cls[64];
  if (GetClassNameW(hwnd, cls, 64) && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
    reinterpret_cast<Found*>(param)->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
  wchar_t buf[1024];
  wchar_t cls[64];
  if (GetClassNameW(child, cls, 64) && std::wcscmp(cls, L"Static") == 0 &&
      GetWindowTextW(child, buf, 1024) > 0) {
    *reinterpret_cast<std::wstring*>(param) += std::wstring(L"text=") + buf + L"\n";
  }
  return TRUE;
}

std::string Utf8(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[1])) * 1000;
  while (GetTickCount() < deadline) {
    Found f;
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&f));
    if (f.hwnd) {
      wchar_t title[512] = L"";
      GetWindowTextW(f.hwnd, title, 512);
      std::wstring out = std::wstring(L"title=") + title + L"\n";
      EnumChildWindows(f.hwnd, CollectText, reinterpret_cast<LPARAM>(&out));
      if (FILE* file = _wfopen(argv[2], L"ab")) {
        std::string s = Utf8(out);
        fwrite(s.data(), 1, s.size(), file);
        fclose(file);
      }
      PostMessageW(f.hwnd, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(100);
  }
  return 1;
}
