/*
 * Maps platform cursor numbers to Windows system cursor resource numbers, and draws the cursors
 * that have no system counterpart. Numbers outside the listed cases fall back to the arrow.
 * Callers use the -1 result of systemCursorId to know they must call drawCursor. drawCursor works
 * in two passes: it first fills a one-byte-per-pixel coverage grid laid out on a 32-unit grid
 * scaled to the pixel size. It then turns that grid into the AND and XOR planes, adding a
 * one-pixel outline.
 */
#include "weft/internal/win32/cursors.h"

#include <algorithm>
#include <cmath>

namespace weft::win32 {
namespace {

// IDC_* values of <winuser.h>.
enum : int {
  kArrow = 32512,
  kIBeam = 32513,
  kWait = 32514,
  kCross = 32515,
  kSizeNWSE = 32642,
  kSizeNESW = 32643,
  kSizeWE = 32644,
  kSizeNS = 32645,
  kSizeAll = 32646,
  kNo = 32648,
  kHand = 32649,
  kAppStarting = 32650,
  kHelp = 32651,
};

}  // namespace

int systemCursorId(int number) {
  switch (number) {
    case 1:
    case 10:
      return kHand;
    case 2:
    case 18:
      return kIBeam;
    case 3:
    case 11:
    case 29:
      return kSizeAll;
    case 4:
    case 13:
    case 15:
    case 16:
      return kSizeWE;
    case 5:
    case 12:
    case 14:
    case 17:
      return kSizeNS;
    case 6:
      return kSizeNWSE;
    case 7:
      return kSizeNESW;
    case 8:
    case 30:
      return kNo;
    case 9:
      return kCross;
    case 22:
      return 0;
    case 23:
      return kAppStarting;
    case 24:
      return kWait;
    case 25:
      return kHelp;
    case 26:
    case 27:
    case 28:
      return -1;
    default:
      return kArrow;
  }
}

// Worked values: 40 clamps to 40, and 40 / 16 * 16 gives 32; 20 clamps up to 32; 300 clamps to
// 256.
int drawnCursorSize(int systemSize) { return std::clamp(systemSize, 32, 256) / 16 * 16; }

cursorMasks drawCursor(int number, int size) {
  cursorMasks m;
  m.size = size = drawnCursorSize(size);
  // Bytes per mask row. The size is a multiple of 16, so each row is a whole, even number of
  // bytes, for example 48 pixels give 6 bytes.
  const int stride = size / 8;
  // Shape coverage first, then the outline around it.
  std::vector<uint8_t> shape(static_cast<size_t>(size * size));
  auto at = [&](int x, int y) -> uint8_t& { return shape[static_cast<size_t>(y * size + x)]; };
  // Pixels per design unit. At size 48, u is 1.5, so the unit-16 centre line falls on pixel 24.
  const float u = size / 32.0f;  // drawn on a 32-unit grid
  if (number == 26) {
    // Cell: a thick plus.
    m.hotX = m.hotY = size / 2;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float fx = x / u, fy = y / u;
        // Each bar is 6 units thick (within 3 of the centre line) and runs from unit 4 to unit 28,
        // so neither arm touches the edge and the outline has room.
        const bool bar = (std::fabs(fx - 16) < 3 && fy > 4 && fy < 28) ||
                         (std::fabs(fy - 16) < 3 && fx > 4 && fx < 28);
        at(x, y) = bar ? 1 : 0;
      }
  } else {
    // Zoom: a lens ring with a handle, and a plus (in) or minus (out).
    m.hotX = m.hotY = static_cast<int>(12 * u);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float fx = x / u, fy = y / u;
        // Distance from the lens centre in units; the ring is the band between radius 8 and 10.5.
        const float r = std::hypot(fx - 12, fy - 12);
        const bool ring = r > 8 && r < 10.5f;
        // Rotates coordinates by 45 degrees about the lens centre. `along` runs down-right from
        // the centre and `across` is the perpendicular offset, so the handle is a straight bar
        // from 10 to 22 units out with a half-width of 2.2.
        const float along = (fx + fy - 24) / std::sqrt(2.0f), across = (fx - fy) / std::sqrt(2.0f);
        const bool handle = along > 10 && along < 22 && std::fabs(across) < 2.2f;
        // The minus bar is drawn for every number reaching this branch. Only 27 also gets the
        // vertical bar, which turns it into a plus.
        const bool minus = std::fabs(fy - 12) < 1.2f && std::fabs(fx - 12) < 5;
        const bool plus = number == 27 && std::fabs(fx - 12) < 1.2f && std::fabs(fy - 12) < 5;
        at(x, y) = ring || handle || minus || plus ? 1 : 0;
      }
  }
  // The starting planes are AND all ones and XOR all zeros, which leaves every pixel transparent
  // (the screen shows through).
  m.andPlane.assign(static_cast<size_t>(stride * size), 0xFF);
  m.xorPlane.assign(static_cast<size_t>(stride * size), 0x00);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool near = false;
      // Searches the 3x3 neighbourhood, including the pixel itself, and stops at the first covered
      // pixel. Any pixel touching the shape therefore becomes opaque, which grows the shape by one
      // pixel.
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int nx = x + dx, ny = y + dy;
          near = nx >= 0 && ny >= 0 && nx < size && ny < size && at(nx, ny) != 0;
        }
      if (!near) continue;  // transparent
      const size_t byte = static_cast<size_t>(y * stride + x / 8);
      // The most significant bit is leftmost. For x = 10 this is byte 1 of the row, and the mask
      // is 0x80 >> 2 = 0x20.
      const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
      // Clearing the AND bit makes the pixel opaque. A XOR bit of 0 then shows black (the shape
      // itself), and a XOR bit of 1 shows white (the rim).
      m.andPlane[byte] = static_cast<uint8_t>(m.andPlane[byte] & ~bit);
      if (at(x, y) == 0)
        m.xorPlane[byte] = static_cast<uint8_t>(m.xorPlane[byte] | bit);  // white rim
    }
  return m;
}

}  // namespace weft::win32
