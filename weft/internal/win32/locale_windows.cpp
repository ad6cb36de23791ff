/*
 * Reads the user's preferred UI languages and regional settings from Windows and converts them to
 * UTF-8 platform values.
 */
#include <windows.h>

#include "base/utf.h"
#include "weft/internal/win32/backend_windows.h"

namespace weft::win32 {

std::vector<std::string> Backend::PreferredLanguages() {
  ULONG count = 0, size = 0;
  // The first call passes no buffer and only asks for the needed size in wide characters.
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) || size == 0) {
    return {};
  }
  std::wstring buf(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buf.data(), &size)) return {};
  std::vector<std::string> out;
  // The buffer holds names that each end in a null, followed by an empty name, and that empty name
  // ends the loop.
  for (const wchar_t* p = buf.c_str(); *p; p += wcslen(p) + 1) out.push_back(base::WideToUtf8(p));
  return out;
}

platform::RegionSettings Backend::Region() {
  platform::RegionSettings r;
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH)) r.Locale = base::WideToUtf8(name);
  wchar_t v[80];
  // Windows counts weekdays from Monday (0).
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IFIRSTDAYOFWEEK, v, 80)) {
    // Windows Monday 0 becomes 1, and Sunday 6 becomes (6 + 1) % 7 = 0.
    r.FirstWeekday = (_wtoi(v) + 1) % 7;
  }
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, v, 80)) {
    r.HourCycle = wcschr(v, L'H') ? 23 : 12;
  }
  return r;
}

}  // namespace weft::win32
