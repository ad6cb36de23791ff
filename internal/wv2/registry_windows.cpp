// The Edge updater's registry entries, read through the Win32 registry.
#include <windows.h>

#include "base/file.h"
#include "base/utf.h"
#include "internal/wv2/wv2.h"

namespace lumio::wv2 {
namespace {

// Reads a string value (REG_SZ or REG_EXPAND_SZ, unexpanded).
bool readString(HKEY key, const std::wstring& name, std::string& out) {
  // Two queries are made. The first passes no buffer and only learns the type and byte size. A
  // missing value or a non-string type returns false before any allocation.
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return false;
  }
  // The buffer gets one wchar_t more than the reported size, leaving room for a terminator when
  // the stored data lacks one. For example, a size of 10 bytes gives 6 wchar_t, or 12 bytes.
  std::wstring buf(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                       &got) != ERROR_SUCCESS) {
    return false;
  }
  // got holds the bytes actually written, so the buffer is cut to them. The loop then drops
  // trailing terminators, which stored strings usually include.
  buf.resize(got / sizeof(wchar_t));
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  out = base::WideToUtf8(buf);
  return true;
}

// Maps Hive and View onto a root key and a WOW64 access flag. For each requested name, in order,
// it appends one (ok, text) pair after whatever values already held.
class WindowsRegistry : public RegistryReader {
 public:
  bool ReadValues(Hive hive, View view, const std::string& key,
                  const std::vector<std::string>& names,
                  std::vector<std::pair<bool, std::string>>& values) override {
    HKEY root = hive == Hive::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    REGSAM access = KEY_QUERY_VALUE | (view == View::k64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
    HKEY h = nullptr;
    if (RegOpenKeyExW(root, base::Utf8ToWide(key).c_str(), 0, access, &h) != ERROR_SUCCESS) {
      return false;
    }
    for (const auto& name : names) {
      std::string v;
      bool ok = readString(h, base::Utf8ToWide(name), v);
      // A failed read still appends a pair, (false, empty), so each name gets exactly one entry.
      values.emplace_back(ok, ok ? v : std::string());
    }
    RegCloseKey(h);
    return true;
  }
};

}  // namespace

std::vector<std::string> readWindowsRegistryDirs() {
  WindowsRegistry reg;
  // readRegistryDirs receives this reader and an environment lookup built on base::Getenv.
  return readRegistryDirs(reg, [](const std::string& k) { return base::Getenv(k); });
}

}  // namespace lumio::wv2
