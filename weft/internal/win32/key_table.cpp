/*
 * Maps Win32 key codes to platform key codes through two lookup tables built at compile time and
 * one switch. keyFromVirtualKey indexes the 256-entry virtual-key table, and keyFromScanCode
 * indexes the 128-entry set 1 scan-code table. Scan codes that carry the E0 prefix go to
 * extendedScan instead. Codes outside a table's range are rejected before indexing, and codes
 * never assigned keep the table's zero initial value.
 */
#include "weft/internal/win32/key_table.h"

#include <array>
#include <cstddef>

#include "weft/internal/platform/keys.h"

namespace weft::win32 {
namespace {

using namespace weft::platform;

// Each entry is set by its virtual-key code, and any code not listed keeps the zero from t{}.
constexpr std::array<uint16_t, 256> virtualKeys() {
  std::array<uint16_t, 256> t{};
  t[0x08] = kKeyBackspace;
  t[0x09] = kKeyTab;
  t[0x0D] = kKeyEnter;
  t[0x10] = kKeyShift;
  t[0x11] = kKeyControl;
  t[0x12] = kKeyAlt;
  t[0x13] = kKeyPause;
  t[0x14] = kKeyCapsLock;
  t[0x15] = kKeyKanaMode;
  t[0x1B] = kKeyEscape;
  t[0x1C] = kKeyConvert;
  t[0x1D] = kKeyNonConvert;
  t[0x20] = kKeySpace;
  t[0x21] = kKeyPageUp;
  t[0x22] = kKeyPageDown;
  t[0x23] = kKeyEnd;
  t[0x24] = kKeyHome;
  t[0x25] = kKeyArrowLeft;
  t[0x26] = kKeyArrowUp;
  t[0x27] = kKeyArrowRight;
  t[0x28] = kKeyArrowDown;
  t[0x2C] = kKeyPrintScreen;
  t[0x2D] = kKeyInsert;
  t[0x2E] = kKeyDelete;
  // Digits 0x30–0x39 rely on the platform digit keys being consecutive; for example 0x35 becomes
  // kKey0 + 5.
  for (int i = 0; i < 10; ++i) t[0x30 + i] = static_cast<uint16_t>(kKey0 + i);
  for (int i = 0; i < 26; ++i) t[0x41 + i] = static_cast<uint16_t>(kKeyA + i);
  // Both Windows keys fold into kKeySuper here; only the E0 scan path tells the right one apart,
  // as kKeySuperRight.
  t[0x5B] = kKeySuper;
  t[0x5C] = kKeySuper;
  t[0x5D] = kKeyContextMenu;
  for (int i = 0; i < 10; ++i) t[0x60 + i] = static_cast<uint16_t>(kKeyNumpad0 + i);
  t[0x6A] = kKeyNumpadMultiply;
  t[0x6B] = kKeyNumpadAdd;
  t[0x6D] = kKeyNumpadSubtract;
  t[0x6E] = kKeyNumpadDecimal;
  t[0x6F] = kKeyNumpadDivide;
  // 24 function keys: 0x70 is kKeyF1 and 0x87 is kKeyF1 + 23.
  for (int i = 0; i < 24; ++i) t[0x70 + i] = static_cast<uint16_t>(kKeyF1 + i);
  t[0x90] = kKeyNumLock;
  t[0x91] = kKeyScrollLock;
  // The left and right Shift, Control and Alt codes collapse into the generic keys, so a logical
  // key carries no side.
  t[0xA0] = kKeyShift;
  t[0xA1] = kKeyShift;
  t[0xA2] = kKeyControl;
  t[0xA3] = kKeyControl;
  t[0xA4] = kKeyAlt;
  t[0xA5] = kKeyAlt;
  t[0xA6] = kKeyBrowserBack;
  t[0xA7] = kKeyBrowserForward;
  t[0xA8] = kKeyBrowserRefresh;
  t[0xAC] = kKeyBrowserHome;
  t[0xAD] = kKeyVolumeMute;
  t[0xAE] = kKeyVolumeDown;
  t[0xAF] = kKeyVolumeUp;
  t[0xB0] = kKeyMediaNext;
  t[0xB1] = kKeyMediaPrevious;
  t[0xB2] = kKeyMediaStop;
  t[0xB3] = kKeyMediaPlayPause;
  t[0xBA] = kKeySemicolon;
  t[0xBB] = kKeyEqual;
  t[0xBC] = kKeyComma;
  t[0xBD] = kKeyMinus;
  t[0xBE] = kKeyPeriod;
  t[0xBF] = kKeySlash;
  t[0xC0] = kKeyBackquote;
  t[0xDB] = kKeyBracketLeft;
  t[0xDC] = kKeyBackslash;
  t[0xDD] = kKeyBracketRight;
  t[0xDE] = kKeyQuote;
  t[0xE2] = kKeyIntlBackslash;
  return t;
}

// Positions on a US layout by non-extended set 1 scan code; keys that need the E0 prefix are
// resolved by extendedScan.
constexpr std::array<uint16_t, 128> scanCodes() {
  std::array<uint16_t, 128> t{};
  t[0x01] = kKeyEscape;
  // The top row starts at 1: 0x02 is kKey0 + 1, 0x0A is kKey0 + 9, and 0 follows at 0x0B.
  for (int i = 0; i < 9; ++i) t[0x02 + i] = static_cast<uint16_t>(kKey0 + 1 + i);
  t[0x0B] = kKey0;
  t[0x0C] = kKeyMinus;
  t[0x0D] = kKeyEqual;
  t[0x0E] = kKeyBackspace;
  t[0x0F] = kKeyTab;
  const char top[] = "QWERTYUIOP";
  // Letter rows are filled in keyboard order from the string, so 0x10 gets the value of 'Q' and
  // 0x19 gets 'P'.
  for (int i = 0; i < 10; ++i) t[0x10 + i] = static_cast<uint16_t>(top[i]);
  t[0x1A] = kKeyBracketLeft;
  t[0x1B] = kKeyBracketRight;
  t[0x1C] = kKeyEnter;
  t[0x1D] = kKeyControl;
  const char home[] = "ASDFGHJKL";
  for (int i = 0; i < 9; ++i) t[0x1E + i] = static_cast<uint16_t>(home[i]);
  t[0x27] = kKeySemicolon;
  t[0x28] = kKeyQuote;
  t[0x29] = kKeyBackquote;
  t[0x2A] = kKeyShift;
  t[0x2B] = kKeyBackslash;
  const char bottom[] = "ZXCVBNM";
  for (int i = 0; i < 7; ++i) t[0x2C + i] = static_cast<uint16_t>(bottom[i]);
  t[0x33] = kKeyComma;
  t[0x34] = kKeyPeriod;
  t[0x35] = kKeySlash;
  // Right Shift has its own plain scan code, while right Control and Alt arrive only with E0.
  t[0x36] = kKeyShiftRight;
  t[0x37] = kKeyNumpadMultiply;
  t[0x38] = kKeyAlt;
  t[0x39] = kKeySpace;
  t[0x3A] = kKeyCapsLock;
  for (int i = 0; i < 10; ++i) t[0x3B + i] = static_cast<uint16_t>(kKeyF1 + i);
  t[0x45] = kKeyNumLock;
  t[0x46] = kKeyScrollLock;
  // The keypad scan codes follow its physical grid, so 0x47 is 7 and 0x52 is 0, not a numeric
  // order.
  t[0x47] = kKeyNumpad0 + 7;
  t[0x48] = kKeyNumpad0 + 8;
  t[0x49] = kKeyNumpad0 + 9;
  t[0x4A] = kKeyNumpadSubtract;
  t[0x4B] = kKeyNumpad0 + 4;
  t[0x4C] = kKeyNumpad0 + 5;
  t[0x4D] = kKeyNumpad0 + 6;
  t[0x4E] = kKeyNumpadAdd;
  t[0x4F] = kKeyNumpad0 + 1;
  t[0x50] = kKeyNumpad0 + 2;
  t[0x51] = kKeyNumpad0 + 3;
  t[0x52] = kKeyNumpad0;
  t[0x53] = kKeyNumpadDecimal;
  t[0x56] = kKeyIntlBackslash;
  // F11 and F12 sit at 0x57/0x58, F13–F23 at 0x64–0x6E, and F24 at 0x76.
  t[0x57] = kKeyF1 + 10;
  t[0x58] = kKeyF1 + 11;
  for (int i = 0; i < 11; ++i) t[0x64 + i] = static_cast<uint16_t>(kKeyF1 + 12 + i);
  t[0x70] = kKeyKanaMode;
  t[0x73] = kKeyIntlRo;
  t[0x76] = kKeyF1 + 23;
  t[0x79] = kKeyConvert;
  t[0x7B] = kKeyNonConvert;
  t[0x7D] = kKeyIntlYen;
  return t;
}

// E0-prefixed scan codes.
uint16_t extendedScan(int scan) {
  // Any E0 code not listed answers kKeyNone, including codes that do have a plain entry.
  switch (scan) {
    case 0x1C:
      return kKeyNumpadEnter;
    case 0x1D:
      return kKeyControlRight;
    case 0x35:
      return kKeyNumpadDivide;
    case 0x37:
      return kKeyPrintScreen;
    case 0x38:
      return kKeyAltRight;
    case 0x47:
      return kKeyHome;
    case 0x48:
      return kKeyArrowUp;
    case 0x49:
      return kKeyPageUp;
    case 0x4B:
      return kKeyArrowLeft;
    case 0x4D:
      return kKeyArrowRight;
    case 0x4F:
      return kKeyEnd;
    case 0x50:
      return kKeyArrowDown;
    case 0x51:
      return kKeyPageDown;
    case 0x52:
      return kKeyInsert;
    case 0x53:
      return kKeyDelete;
    case 0x5B:
      return kKeySuper;
    case 0x5C:
      return kKeySuperRight;
    case 0x5D:
      return kKeyContextMenu;
    default:
      return kKeyNone;
  }
}

constexpr std::array<uint16_t, 256> kVirtual = virtualKeys();
constexpr std::array<uint16_t, 128> kScan = scanCodes();

}  // namespace

uint16_t keyFromVirtualKey(int vk, bool extended) {
  if (vk < 0 || vk > 255) return kKeyNone;
  // Main Enter and keypad Enter share virtual key 0x0D; only the extended bit marks the keypad
  // one.
  if (vk == 0x0D && extended) return kKeyNumpadEnter;
  return kVirtual[static_cast<std::size_t>(vk)];
}

uint16_t keyFromScanCode(int scan, bool extended) {
  if (scan < 0 || scan > 127) return kKeyNone;
  // The range check runs first, so a scan code of 128 or more answers kKeyNone even when it is
  // extended.
  return extended ? extendedScan(scan) : kScan[static_cast<std::size_t>(scan)];
}

}  // namespace weft::win32
