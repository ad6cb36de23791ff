// Key codes of SurfaceEvent::Key, PhysicalKey and ScanKey: what a key means
// (Key) or where it sits on a US keyboard (PhysicalKey, ScanKey), the same
// on every platform. Printable keys use their ASCII code; named keys start
// at 256. 0 means "no key".
#pragma once

#include <cstdint>

namespace weft::platform {

enum Key : uint16_t {
  kKeyNone = 0,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyQuote = 39,
  kKeyComma = 44,
  kKeyMinus = 45,
  kKeyPeriod = 46,
  kKeySlash = 47,
  kKey0 = 48,  // … kKey0 + 9
  kKeySemicolon = 59,
  kKeyEqual = 61,
  kKeyA = 65,  // … kKeyA + 25
  kKeyBracketLeft = 91,
  kKeyBackslash = 92,
  kKeyBracketRight = 93,
  kKeyBackquote = 96,
  kKeyDelete = 127,

  kKeyArrowLeft = 256,
  kKeyArrowUp,
  kKeyArrowRight,
  kKeyArrowDown,
  kKeyHome,
  kKeyEnd,
  kKeyPageUp,
  kKeyPageDown,
  kKeyInsert,
  kKeyShift,
  kKeyControl,
  kKeyAlt,
  kKeySuper,
  kKeyShiftRight,
  kKeyControlRight,
  kKeyAltRight,
  kKeySuperRight,
  kKeyCapsLock,
  kKeyNumLock,
  kKeyScrollLock,
  kKeyPause,
  kKeyPrintScreen,
  kKeyContextMenu,
  kKeyIntlBackslash,
  kKeyIntlRo,
  kKeyIntlYen,
  kKeyConvert,
  kKeyNonConvert,
  kKeyKanaMode,

  kKeyF1 = 300,  // … kKeyF1 + 23 (F24)

  kKeyNumpad0 = 330,  // … kKeyNumpad0 + 9
  kKeyNumpadAdd = 340,
  kKeyNumpadSubtract,
  kKeyNumpadMultiply,
  kKeyNumpadDivide,
  kKeyNumpadDecimal,
  kKeyNumpadEnter,

  kKeyBrowserBack = 360,
  kKeyBrowserForward,
  kKeyBrowserRefresh,
  kKeyBrowserHome,
  kKeyVolumeMute,
  kKeyVolumeDown,
  kKeyVolumeUp,
  kKeyMediaNext,
  kKeyMediaPrevious,
  kKeyMediaStop,
  kKeyMediaPlayPause,
};

}  // namespace weft::platform
