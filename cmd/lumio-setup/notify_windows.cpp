#ifdef _WIN32
#include <windows.h>

#include <mutex>

#include "base/file.h"
#include "base/utf.h"
#include "cmd/lumio-setup/silent.h"

namespace lumio::setup {

namespace {

using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

// user32 is loaded only when a box is needed, and only from System32: the
// setup usually runs from a downloads folder, where a planted user32.dll must
// never be picked up by the default search order.
MessageBoxWFn messageBoxW() {
  static MessageBoxWFn fn = [] {
    HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!user32) return MessageBoxWFn{nullptr};
    return reinterpret_cast<MessageBoxWFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
  }();
  return fn;
}

}  // namespace

base::Status showErrorMessageBox(const std::string& title, const std::string& message) {
  MessageBoxWFn fn = messageBoxW();
  if (!fn) return base::Fail(base::Error::Win32(GetLastError(), "load user32.dll"));
  constexpr UINT kIconErrorSetForeground = 0x10 | 0x10000;
  fn(nullptr, base::Utf8ToWide(message).c_str(), base::Utf8ToWide(title).c_str(),
     kIconErrorSetForeground);
  return {};
}

base::Result<base::File> openLogForAppend(const std::string& path) {
  HANDLE h = CreateFileW(base::Utf8ToWide(path).c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return base::Fail(base::Error::Win32(GetLastError(), "open " + path));
  return base::File::FromHandle(h);
}

}  // namespace lumio::setup
#endif
