/*
 * Finds the running executable's path and reads the product name from its version resource.
 * ProductName depends on ExecutablePath, and either one answers empty when a Windows call fails.
 */
#include <windows.h>

#include <vector>

#include "base/utf.h"
#include "weft/internal/platform/process.h"

namespace weft::platform {

std::optional<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    // A result that fills the whole buffer means the path was cut short, so the loop grows the
    // buffer and tries again.
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) return base::WideToUtf8(std::wstring_view(buf.data(), n));
    // The size doubles from MAX_PATH: 260, 520, and so on up to 33280. After that size fails, the
    // function gives up.
    if (buf.size() > 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::string ProductName() {
  auto exe = ExecutablePath();
  if (!exe) return {};
  std::wstring path = base::Utf8ToWide(*exe);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (!size) return {};
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return {};
  struct langCodePage {
    WORD lang, codePage;
  }* tr = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr),
                      &len) ||
      len < sizeof(langCodePage)) {
    return {};
  }
  wchar_t sub[64];
  // Only the first translation entry is used; its language and code page form the sub-block name
  // as two 4-digit hex numbers.
  swprintf(sub, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", tr[0].lang, tr[0].codePage);
  wchar_t* value = nullptr;
  if (!VerQueryValueW(data.data(), sub, reinterpret_cast<void**>(&value), &len) || !value)
    return {};
  return base::WideToUtf8(std::wstring_view(value, wcsnlen(value, len)));
}

}  // namespace weft::platform
