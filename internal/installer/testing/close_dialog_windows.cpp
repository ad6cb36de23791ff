// Test helper: waits up to N seconds for a message box (a "#32770" dialog),
// appends its title and text to FILE as UTF-8, and presses its OK button by
// posting WM_COMMAND. With PREFIX it waits instead for a visible top-level
// window whose title begins with PREFIX, appends its title and client size,
// and asks it to close with WM_CLOSE. Exits 0 when a window was closed, 1 when
// none came.
// Usage: lumio-close-dialog SECONDS FILE [PREFIX]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Found {
  HWND hwnd = nullptr;
  const wchar_t* prefix = nullptr;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
  wchar_t cls[64];
  if (GetClassNameW(hwnd, cls, 64) && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
    reinterpret_cast<Found*>(param)->hwnd = hwnd;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK FindTitled(HWND hwnd, LPARAM param) {
  auto* f = reinterpret_cast<Found*>(param);
  wchar_t title[512] = L"";
  if (IsWindowVisible(hwnd) && GetWindowTextW(hwnd, title, 512) > 0 &&
      std::wcsncmp(title, f->prefix, std::wcslen(f->prefix)) == 0) {
    f->hwnd = hwnd;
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

void Append(const wchar_t* path, const std::wstring& text) {
  if (FILE* file = _wfopen(path, L"ab")) {
    std::string s = Utf8(text);
    fwrite(s.data(), 1, s.size(), file);
    fclose(file);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3 && argc != 4) return 2;
  const DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[1])) * 1000;
  while (GetTickCount() < deadline) {
    Found f;
    if (argc == 4) {
      f.prefix = argv[3];
      EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&f));
      if (f.hwnd) {
        wchar_t title[512] = L"";
        GetWindowTextW(f.hwnd, title, 512);
        RECT rc{};
        GetClientRect(f.hwnd, &rc);
        Append(argv[2], std::wstring(L"title=") + title + L"\nclient=" +
                            std::to_wstring(rc.right - rc.left) + L"x" +
                            std::to_wstring(rc.bottom - rc.top) + L"\n");
        PostMessageW(f.hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      Sleep(100);
      continue;
    }
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&f));
    if (f.hwnd) {
      wchar_t title[512] = L"";
      GetWindowTextW(f.hwnd, title, 512);
      std::wstring out = std::wstring(L"title=") + title + L"\n";
      EnumChildWindows(f.hwnd, CollectText, reinterpret_cast<LPARAM>(&out));
      Append(argv[2], out);
      PostMessageW(f.hwnd, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(100);
  }
  return 1;
}
