/*
 * Reads and writes UTF-16 text on the system clipboard, converting to and from UTF-8. Both paths
 * open the clipboard through a helper that retries, and both close it before they return.
 */
#include "weft/internal/win32/clipboard_windows.h"

#include <windows.h>

#include <cstring>

#include "base/utf.h"

namespace weft::win32 {
namespace {

// Another program may hold the clipboard for a moment: retry for up to a
// second, answering sent messages meanwhile so that program is not blocked
// on us.
bool openClipboard() {
  DWORD start = GetTickCount();
  for (;;) {
    if (OpenClipboard(nullptr)) return true;
    if (GetTickCount() - start >= 1000) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_SENDMESSAGE, 0);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

std::string Clipboard::ReadText() {
  if (!openClipboard()) return {};
  std::string out;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      // GlobalSize counts bytes and may be larger than the text, so the scan for the terminator
      // stops at the end of the block. A block with no terminator is read whole.
      size_t max = GlobalSize(h) / sizeof(wchar_t);
      size_t n = 0;
      while (n < max && p[n]) ++n;
      out = base::WideToUtf8(std::wstring_view(p, n));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  std::string lf;
  for (size_t i = 0; i < out.size(); ++i) {
    // A CR directly before an LF is dropped, so "a\r\nb" becomes "a\nb". A lone CR is kept.
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    lf += out[i];
  }
  return lf;
}

void Clipboard::WriteText(std::string_view text) {
  std::wstring w = base::Utf8ToWide(text);
  // Embedded NULs are removed, because clipboard text ends at its first NUL and would otherwise be
  // cut short.
  std::erase(w, L'\0');
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(wchar_t));
  if (!mem) return;
  auto* p = static_cast<wchar_t*>(GlobalLock(mem));
  std::memcpy(p, w.c_str(), (w.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(mem);
  if (!openClipboard()) {
    GlobalFree(mem);
    return;
  }
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, mem)) GlobalFree(mem);
  CloseClipboard();
}

}  // namespace weft::win32
