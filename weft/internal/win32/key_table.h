// The fixed tables from Win32 key codes to the platform's key codes: the
// logical key of a virtual-key code, and the key at a scan code's place on
// a US keyboard (set 1 scan codes; `extended` is the E0 prefix).
#pragma once

#include <cstdint>

namespace weft::win32 {

// kKeyNone for codes outside the table (and outside 0–255).
uint16_t keyFromVirtualKey(int vk, bool extended);
uint16_t keyFromScanCode(int scan, bool extended);

}  // namespace weft::win32
