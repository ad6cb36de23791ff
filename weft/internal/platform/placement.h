// Window placement arithmetic: DIP/pixel conversions, centring in a work
// area and mapping DIP rectangles onto a mixed-DPI virtual screen. Pure, so
// the Win32 backend's geometry is tested natively.
#pragma once

#include <optional>
#include <vector>

namespace weft::platform {

struct PixelRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct Monitor {
  PixelRect Bounds;  // pixels on the virtual screen
  PixelRect Work;
  int Dpi = 96;
};

// (dpi × dips + 48) / 96 in integer arithmetic.
int DipsToPixels(int dpi, int dips);

// A window of w × h pixels centred in `work` (integer division).
PixelRect CenterIn(const PixelRect& work, int w, int h);

// A DIP rectangle converted to pixels through the monitors it overlaps,
// largest overlap first, taking the first whose result lands on the same
// monitor; with no overlap the system DPI scales it.
PixelRect DipRectToPixels(int x, int y, int w, int h, const std::vector<Monitor>& monitors,
                          int systemDpi);

}  // namespace weft::platform
