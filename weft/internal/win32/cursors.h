// The system cursors behind the platform cursor numbers, and the shapes of
// the three cursors Windows does not have (cell, zoom in, zoom out), drawn
// as monochrome masks.
#pragma once

#include <cstdint>
#include <vector>

namespace weft::win32 {

// The IDC_* resource number of a cursor number's system cursor; 0 for "no
// cursor" (22), -1 for a drawn cursor (26, 27, 28).
int systemCursorId(int number);

// The drawn cursors' size: the system cursor size limited to 32–256 and
// rounded down to a multiple of 16.
int drawnCursorSize(int systemSize);

// The AND and XOR planes of a drawn cursor (rows of size / 8 bytes, the
// most significant bit leftmost), as CreateCursor takes them: black shapes
// with a white outline on a transparent ground. Hot spot at the centre
// (cell) or at the lens centre (zoom).
struct cursorMasks {
  int size = 0;
  int hotX = 0, hotY = 0;
  std::vector<uint8_t> andPlane, xorPlane;
};
cursorMasks drawCursor(int number, int size);

}  // namespace weft::win32
