// A stand-in for the bootstrapper in tests of running it: records its
// command line, working directory and process ID in files beside itself,
// then sleeps for the milliseconds in "sleep-ms" (if present) and exits with
// the code in "exit-code" (0 if absent).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring besideSelf(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir.resize(dir.find_last_of(L'\\') + 1);
  return dir + name;
}

int readNumber(const wchar_t* name, int fallback) {
  FILE* f = _wfopen(besideSelf(name).c_str(), L"rb");
  if (f == nullptr) return fallback;
  int v = fallback;
  if (std::fscanf(f, "%d", &v) != 1) v = fallback;
  std::fclose(f);
  return v;
}

void writeText(const wchar_t* name, const std::wstring& text) {
  FILE* f = _wfopen(besideSelf(name).c_str(), L"wb");
  if (f == nullptr) return;
  std::fwrite(text.data(), sizeof(wchar_t), text.size(), f);
  std::fclose(f);
}

}  // namespace

int wmain() {
  writeText(L"cmdline.txt", GetCommandLineW());
  wchar_t cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
  writeText(L"cwd.txt", std::wstring(cwd, n));
  writeText(L"pid.txt", std::to_wstring(GetCurrentProcessId()));
  Sleep(static_cast<DWORD>(readNumber(L"sleep-ms", 0)));
  return readNumber(L"exit-code", 0);
}
