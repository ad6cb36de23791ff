/*
 * Reports whether a WebView2 runtime can be found by filling a platform::WebViewLookup with
 * Windows sources and passing it to platform::FindWebViewRuntime. The sources are an optional
 * folder from the environment, a registry reader for Edge Update's EBWebView value, and a file
 * check.
 */
#include <windows.h>

#include "base/utf.h"
#include "weft/internal/platform/webview_runtime.h"
#include "weft/internal/win32/backend_windows.h"

namespace weft::win32 {
namespace {

std::optional<std::string> readEBWebView(bool perMachine, std::string_view clientId) {
  std::wstring key = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\" + base::Utf8ToWide(clientId);
  HKEY root = perMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  // Edge Update is a 32-bit program; its machine-wide keys live in the
  // 32-bit view.
  DWORD flags = RRF_RT_REG_SZ | (perMachine ? RRF_SUBKEY_WOW6432KEY : 0);
  DWORD size = 0;
  // The first call passes no buffer and only learns the byte size, terminator included; anything
  // shorter than one wide character counts as absent.
  if (RegGetValueW(root, key.c_str(), L"EBWebView", flags, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, key.c_str(), L"EBWebView", flags, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size counts the terminating null, so the string is cut at its first null.
  value.resize(wcsnlen(value.c_str(), value.size()));
  return base::WideToUtf8(value);
}

bool fileExists(const std::string& path) {
  DWORD a = GetFileAttributesW(base::Utf8ToWide(path).c_str());
  // Directories do not count as files.
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool webViewRuntimeInstalled() {
  platform::WebViewLookup l;
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", buf, MAX_PATH * 2);
  // When n reaches the buffer size, the buffer was too short and n is the size needed, so the
  // variable is ignored.
  if (n > 0 && n < MAX_PATH * 2) l.forcedFolder = base::WideToUtf8(std::wstring_view(buf, n));
  l.registered = readEBWebView;
  l.fileExists = fileExists;
  return platform::FindWebViewRuntime(l).has_value();
}

}  // namespace weft::win32
