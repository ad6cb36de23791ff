// Test stand-in for a system program (PowerShell): appends its command line
// and the clean-up variables it was given to the file named by
// LUMIO_RECORD_FILE, one "key=value" per line, then exits 0.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH];
  if (!GetEnvironmentVariableW(L"LUMIO_RECORD_FILE", path, MAX_PATH)) return 2;
  FILE* f = _wfopen(path, L"ab");
  if (!f) return 3;
  auto line = [f](const wchar_t* key, const wchar_t* value) {
    std::wstring w = std::wstring(key) + L"=" + value + L"\n";
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    fwrite(s.data(), 1, s.size(), f);
  };
  line(L"cmdline", GetCommandLineW());
  for (const wchar_t* var :
       {L"LUMIO_UNINSTALL_DIR", L"LUMIO_UNINSTALL_PID", L"LUMIO_SELF_UNINSTALL"}) {
    wchar_t buf[1024] = L"<unset>";
    GetEnvironmentVariableW(var, buf, 1024);
    line(var, buf);
  }
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  line(L"cwd", cwd);
  fclose(f);
  return 0;
}
