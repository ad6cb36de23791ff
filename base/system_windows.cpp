/*
 * Finds PowerShell at fixed paths under the Windows folder and builds a wide environment block for
 * starting a child process. Neither function keeps state between calls.
 */
#include "base/system_windows.h"

#include <windows.h>

#include <cwchar>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"

namespace base::win {

Result<std::string> PowerShellPath() {
  std::string windir = Getenv("WINDIR");
  // With WINDIR unset or empty, the search still uses an absolute system folder, never a relative
  // path.
  if (windir.empty()) windir = "C:\\Windows";
  for (const char* sub : {"Sysnative\\WindowsPowerShell\\v1.0\\powershell.exe",
                          "System32\\WindowsPowerShell\\v1.0\\powershell.exe"}) {
    std::string p = path::Join(windir, sub);
    // Only a regular file counts: a failed Stat or a directory of that name moves on to the next
    // candidate, and when both fail the result is an error.
    if (auto info = Stat(p); info && info->type == FileType::kFile) return p;
  }
  return Fail("PowerShell was not found in the system folder");
}

std::wstring EnvironmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::wstring> names, vars;
  for (const auto& [k, v] : extra) names.push_back(Utf8ToWide(k));
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (wchar_t* p = env; *p; p += std::wcslen(p) + 1) {
      std::wstring v = p;
      bool replaced = false;
      for (const auto& k : names) {
        // A variable is dropped when its text is an extra name followed by '='.
        // CompareStringOrdinal ignores case here, so "path=C:\\x" is dropped for the extra name
        // "PATH". The character after the name must be '=', so "PATHEXT=..." is kept.
        replaced =
            replaced || (v.size() > k.size() && v[k.size()] == L'=' &&
                         CompareStringOrdinal(v.c_str(), static_cast<int>(k.size()), k.c_str(),
                                              static_cast<int>(k.size()), TRUE) == CSTR_EQUAL);
      }
      if (!replaced) vars.push_back(std::move(v));
    }
    FreeEnvironmentStringsW(env);
  }
  // The new values are appended after the kept variables, so each extra name appears exactly once.
  for (const auto& [k, v] : extra) vars.push_back(Utf8ToWide(k + "=" + v));
  std::wstring block;
  for (const auto& v : vars) {
    block += v;
    block += L'\0';
  }
  // The final empty string ends the block, so the last variable is followed by two NULs.
  block += L'\0';
  return block;
}

}  // namespace base::win
