// The real system under a surface's input translation: key state, mouse
// metrics, capture, leave tracking, the cursor cache and the input method
// (IMM32).
#include "weft/internal/win32/input_windows.h"

#include <imm.h>

#include <array>
#include <cstddef>

#include "weft/internal/win32/cursors.h"
#include "weft/internal/win32/messages.h"
#include "weft/internal/win32/window_windows.h"

namespace weft::win32 {

// The platform-independent input code uses wm:: constants. These checks make the build fail if any
// of them stops matching the Windows headers.
static_assert(wm::kMouseMove == WM_MOUSEMOVE && wm::kLButtonDown == WM_LBUTTONDOWN &&
              wm::kXButtonDblClk == WM_XBUTTONDBLCLK && wm::kMouseHWheel == WM_MOUSEHWHEEL &&
              wm::kCaptureChanged == WM_CAPTURECHANGED && wm::kMouseLeave == WM_MOUSELEAVE &&
              wm::kAppCommand == WM_APPCOMMAND && wm::kSysChar == WM_SYSCHAR &&
              wm::kImeComposition == WM_IME_COMPOSITION && wm::kImeRequest == WM_IME_REQUEST &&
              wm::kImeSetContext == WM_IME_SETCONTEXT && wm::kImeChar == WM_IME_CHAR &&
              wm::kSetCursor == WM_SETCURSOR && wm::kGetDlgCode == WM_GETDLGCODE);
static_assert(wm::kVkProcessKey == VK_PROCESSKEY && wm::kVkPacket == VK_PACKET &&
              wm::kVkLWin == VK_LWIN && wm::kHtClient == HTCLIENT &&
              wm::kIscShowUiCompositionWindow == ISC_SHOWUICOMPOSITIONWINDOW &&
              wm::kGcsResultStr == GCS_RESULTSTR && wm::kGcsCompStr == GCS_COMPSTR &&
              wm::kGcsCursorPos == GCS_CURSORPOS &&
              wm::kDlgCodeWantAllKeysAndChars == (DLGC_WANTALLKEYS | DLGC_WANTCHARS));
static_assert(wm::kImrReconvertString == IMR_RECONVERTSTRING &&
              wm::kImrConfirmReconvertString == IMR_CONFIRMRECONVERTSTRING &&
              wm::kImrQueryCharPosition == IMR_QUERYCHARPOSITION);
// The IME request handler memcpy's these structures into and out of the input method's buffers.
// Their sizes and field offsets must match the Windows layouts exactly.
static_assert(sizeof(wm::reconvertString) == sizeof(RECONVERTSTRING) &&
              offsetof(RECONVERTSTRING, dwCompStrOffset) ==
                  offsetof(wm::reconvertString, compOffset) &&
              offsetof(RECONVERTSTRING, dwTargetStrOffset) ==
                  offsetof(wm::reconvertString, targetOffset));
static_assert(sizeof(wm::imeCharPosition) == sizeof(IMECHARPOSITION) &&
              offsetof(IMECHARPOSITION, pt) == offsetof(wm::imeCharPosition, x) &&
              offsetof(IMECHARPOSITION, cLineHeight) == offsetof(wm::imeCharPosition, lineHeight) &&
              offsetof(IMECHARPOSITION, rcDocument) == offsetof(wm::imeCharPosition, left));

namespace {

// System cursors are loaded once; the drawn ones are made once.
HCURSOR cursorFor(int number) {
  // One slot for each cursor number from 0 to 31. Out-of-range numbers use slot 0, and
  // systemCursorId maps 0 to the arrow.
  static std::array<HCURSOR, 32> cache{};
  static std::array<bool, 32> loaded{};
  if (number < 0 || number >= 32) number = 0;
  const auto i = static_cast<size_t>(number);
  if (loaded[i]) return cache[i];
  // The slot is marked loaded before the load, so a failed load (a null cursor) is not retried.
  // Number 22 maps to 0 and stays null, and SetCursor(null) hides the cursor.
  loaded[i] = true;
  const int id = systemCursorId(number);
  if (id > 0) {
    cache[i] = LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
  } else if (id < 0) {
    // Drawn at the system cursor width read on first use. For example, a width of 32 gives a 32x32
    // cursor.
    const cursorMasks m = drawCursor(number, GetSystemMetrics(SM_CXCURSOR));
    cache[i] = CreateCursor(GetModuleHandleW(nullptr), m.hotX, m.hotY, m.size, m.size,
                            m.andPlane.data(), m.xorPlane.data());
  }
  return cache[i];
}

}  // namespace

void ShowSurfaceCursor(int number) { ::SetCursor(cursorFor(number)); }

// The high bit of GetKeyState means the key was down as of the message being processed, not at
// this moment.
bool SurfaceInputSystem::keyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }
uint32_t SurfaceInputSystem::doubleClickTime() { return GetDoubleClickTime(); }
int SurfaceInputSystem::doubleClickWidth() { return GetSystemMetrics(SM_CXDOUBLECLK); }
int SurfaceInputSystem::doubleClickHeight() { return GetSystemMetrics(SM_CYDOUBLECLK); }

int SurfaceInputSystem::wheelScrollLines() {
  UINT lines = 0;
  // If the setting cannot be read, three lines are assumed.
  if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) return 3;
  // Values above 99 are taken as the page-scroll setting and reported as -1.
  return lines > 99 ? -1 : static_cast<int>(lines);  // WHEEL_PAGESCROLL is UINT_MAX
}

void SurfaceInputSystem::clientToScreen(int& x, int& y) {
  POINT p{x, y};
  ClientToScreen(hwnd_, &p);
  x = p.x;
  y = p.y;
}

void SurfaceInputSystem::clientSize(int& w, int& h) {
  RECT r{};
  GetClientRect(hwnd_, &r);
  w = r.right - r.left;
  h = r.bottom - r.top;
}

void SurfaceInputSystem::screenToClient(int& x, int& y) {
  POINT p{x, y};
  ScreenToClient(hwnd_, &p);
  x = p.x;
  y = p.y;
}

int SurfaceInputSystem::dpi() { return static_cast<int>(WindowDpi(owner_->Hwnd())); }
uint32_t SurfaceInputSystem::messageTime() { return static_cast<uint32_t>(GetMessageTime()); }

void SurfaceInputSystem::takeFocus() {
  // Windows created as non-focusable never take keyboard focus from a click.
  if (owner_->Options().Focusable) SetFocus(hwnd_);
}

void SurfaceInputSystem::capture(bool on) {
  if (on) {
    SetCapture(hwnd_);
  } else {
    ReleaseCapture();
  }
}

bool SurfaceInputSystem::isSurface(int64_t handle) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(handle)) == hwnd_;
}

void SurfaceInputSystem::trackLeave() {
  // TME_LEAVE asks for a single WM_MOUSELEAVE, so this must be called again after each leave.
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, hwnd_, 0};
  TrackMouseEvent(&t);
}

bool SurfaceInputSystem::dragRunning() { return owner_->Dragging(); }
// The snap-layout area is the maximise button of the window's caption bar:
// the pointer went there when the bar answers HTMAXBUTTON at its position.
bool SurfaceInputSystem::overSnapArea() {
  const CaptionBar* bar = owner_->Caption();
  POINT p;
  if (bar == nullptr || !GetCursorPos(&p) || WindowFromPoint(p) != bar->Hwnd()) return false;
  // WM_NCHITTEST takes screen coordinates as signed 16-bit halves. The int16_t casts keep negative
  // coordinates on monitors left of or above the primary one.
  const LPARAM at = MAKELPARAM(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y));
  return SendMessageW(bar->Hwnd(), WM_NCHITTEST, 0, at) == HTMAXBUTTON;
}

bool SurfaceInputSystem::deliver(platform::SurfaceEvent& ev) {
  // After the window is destroyed, no handler is asked and the event counts as unhandled.
  platform::WindowHandler* h = owner_->Destroyed() ? nullptr : owner_->Handler();
  return h != nullptr && h->SurfaceEvent(ev);
}

void SurfaceInputSystem::keyMenu(uint32_t ch) {
  // Passes the character with SC_KEYMENU to the top-level window, so Alt plus a key reaches its
  // system menu handling.
  SendMessageW(owner_->Hwnd(), WM_SYSCOMMAND, SC_KEYMENU, ch);
}

void SurfaceInputSystem::showCursor(int number) { ShowSurfaceCursor(number); }

int64_t SurfaceInputSystem::defaultProc(uint32_t msg, uint64_t wp, int64_t lp) {
  return DefWindowProcW(hwnd_, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
}

std::u16string SurfaceInputSystem::imeString(uint32_t which) {
  std::u16string out;
  HIMC imc = ImmGetContext(hwnd_);
  if (!imc) return out;
  // The first call returns the length in bytes. It is capped at 4096 bytes (2048 UTF-16 units),
  // and bytes / 2 gives units, so 10 bytes are 5 characters.
  LONG bytes = ImmGetCompositionStringW(imc, which, nullptr, 0);
  if (bytes > 0) {
    bytes = std::min<LONG>(bytes, 2048 * 2);
    std::wstring buf(static_cast<size_t>(bytes) / 2, L'\0');
    bytes = ImmGetCompositionStringW(imc, which, buf.data(), static_cast<DWORD>(bytes));
    if (bytes > 0) out.assign(buf.begin(), buf.begin() + bytes / 2);
  }
  ImmReleaseContext(hwnd_, imc);
  return out;
}

int SurfaceInputSystem::imeCursor() {
  HIMC imc = ImmGetContext(hwnd_);
  if (!imc) return 0;
  // For GCS_CURSORPOS, the return value is itself the caret position in characters. Errors and 0
  // both give 0.
  const LONG pos = ImmGetCompositionStringW(imc, GCS_CURSORPOS, nullptr, 0);
  ImmReleaseContext(hwnd_, imc);
  return pos > 0 ? static_cast<int>(pos) : 0;
}

void SurfaceInputSystem::imeAssociate(bool on) {
  // With IACE_DEFAULT the window gets the default input context back. With 0 and a null context
  // the association is removed, so the input method stays off for this window.
  ImmAssociateContextEx(hwnd_, nullptr, on ? IACE_DEFAULT : 0);
}

void SurfaceInputSystem::imeCancel() {
  HIMC imc = ImmGetContext(hwnd_);
  if (!imc) return;
  ImmNotifyIME(imc, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
  ImmReleaseContext(hwnd_, imc);
}

void SurfaceInputSystem::imePlace(const imePlacement& p) {
  HIMC imc = ImmGetContext(hwnd_);
  if (!imc) return;
  COMPOSITIONFORM cf{};
  // The composition window starts at the caret point given in client coordinates.
  cf.dwStyle = CFS_POINT;
  cf.ptCurrentPos = {p.x, p.y};
  ImmSetCompositionWindow(imc, &cf);
  CANDIDATEFORM cand{};
  cand.dwIndex = 0;
  cand.dwStyle = CFS_EXCLUDE;
  cand.ptCurrentPos = {p.x, p.candidateY};
  // The exclusion rectangle covers the text from p.y to candidateY. The candidate list is placed
  // at candidateY and kept off the line being composed.
  cand.rcArea = {p.x, p.y, p.x + 1, p.candidateY};
  ImmSetCandidateWindow(imc, &cand);
  ImmReleaseContext(hwnd_, imc);
}

}  // namespace weft::win32
