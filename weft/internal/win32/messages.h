// The Win32 message numbers, codes and flags the input translation reads,
// with the values of <windows.h>, so the translation builds and is tested
// on every platform. The Windows build checks them against the SDK.
#pragma once

#include <cstdint>

namespace weft::win32::wm {

inline constexpr uint32_t kSetFocus = 0x0007, kKillFocus = 0x0008, kSetCursor = 0x0020,
                          kGetDlgCode = 0x0087;
inline constexpr uint32_t kKeyDown = 0x0100, kKeyUp = 0x0101, kChar = 0x0102, kSysKeyDown = 0x0104,
                          kSysKeyUp = 0x0105, kSysChar = 0x0106;
inline constexpr uint32_t kImeStartComposition = 0x010D, kImeEndComposition = 0x010E,
                          kImeComposition = 0x010F;
inline constexpr uint32_t kMouseMove = 0x0200, kLButtonDown = 0x0201, kLButtonUp = 0x0202,
                          kLButtonDblClk = 0x0203, kRButtonDown = 0x0204, kRButtonUp = 0x0205,
                          kRButtonDblClk = 0x0206, kMButtonDown = 0x0207, kMButtonUp = 0x0208,
                          kMButtonDblClk = 0x0209, kMouseWheel = 0x020A, kXButtonDown = 0x020B,
                          kXButtonUp = 0x020C, kXButtonDblClk = 0x020D, kMouseHWheel = 0x020E;
inline constexpr uint32_t kCaptureChanged = 0x0215, kImeSetContext = 0x0281, kImeChar = 0x0286,
                          kImeRequest = 0x0288, kMouseLeave = 0x02A3, kAppCommand = 0x0319;

// Virtual keys the translation treats specially.
inline constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkLWin = 0x5B,
                     kVkRWin = 0x5C, kVkProcessKey = 0xE5, kVkPacket = 0xE7;

inline constexpr uint32_t kHtClient = 1;
inline constexpr uint32_t kXButton1 = 1, kXButton2 = 2;
inline constexpr uint32_t kAppCommandBrowserBackward = 1, kAppCommandBrowserForward = 2;
inline constexpr int kWheelDelta = 120;
inline constexpr int64_t kDlgCodeWantAllKeysAndChars = 0x84;
inline constexpr uint32_t kIscShowUiCompositionWindow = 0x80000000u;
inline constexpr uint32_t kGcsCompStr = 0x0008, kGcsCursorPos = 0x0080, kGcsResultStr = 0x0800;
// WM_IME_REQUEST queries.
inline constexpr uint64_t kImrReconvertString = 4, kImrConfirmReconvertString = 5,
                          kImrQueryCharPosition = 6;

// The layouts of RECONVERTSTRING (followed by the string it describes;
// offsets in bytes from the structure's start) and IMECHARPOSITION.
struct reconvertString {
  uint32_t size, version, strLen, strOffset, compLen, compOffset, targetLen, targetOffset;
};
struct imeCharPosition {
  uint32_t size, charPos;
  int32_t x, y;  // screen pixels
  uint32_t lineHeight;
  int32_t left, top, right, bottom;  // the document area, in screen pixels
};

}  // namespace weft::win32::wm
