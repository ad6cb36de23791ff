/*
 * Converts window geometry between DIPs and pixels. A DIP rectangle is tried on each monitor it
 * overlaps, largest overlap first, and the first whose pixel result has its centre on that monitor
 * wins. Monitor origins are scaled by the system DPI and sizes by the monitor's own DPI, matching
 * how the virtual screen is laid out in DIPs. Without a match the whole rectangle is scaled by the
 * system DPI.
 */
#include "weft/internal/platform/placement.h"

#include <algorithm>
#include <cstdint>

namespace weft::platform {
namespace {

// a × b / c rounded half up (values are non-negative in practice; negative
// ones round towards positive infinity at the half).
int mulDivRound(int a, int b, int c) {
  // The product is taken in 64 bits so large coordinates times a DPI do not overflow int.
  int64_t n = static_cast<int64_t>(a) * b;
  int64_t q = n / c, r = n % c;
  // C++ division truncates towards zero; this turns it into floor division (the step relies on c >
  // 0). For example, -3/2 becomes q=-2, r=1, and the half rounds it up to -1.
  if (r < 0) {
    r += c;
    --q;
  }
  if (2 * r >= c) ++q;
  return static_cast<int>(q);
}

struct dipRect {
  int x, y, w, h;
};

dipRect monitorDips(const Monitor& m, int systemDpi) {
  // With system DPI 96, a 192-DPI monitor at pixel 1920 starts at DIP 1920, while its 3840-pixel
  // width is 1920 DIPs.
  int ox = mulDivRound(m.Bounds.Left, 96, systemDpi);
  int oy = mulDivRound(m.Bounds.Top, 96, systemDpi);
  return {ox, oy, mulDivRound(m.Bounds.Width(), 96, m.Dpi),
          mulDivRound(m.Bounds.Height(), 96, m.Dpi)};
}

int64_t overlap(const dipRect& a, const dipRect& b) {
  int64_t w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  int64_t h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  // Edges only touching, or rectangles with no area, count as no overlap.
  return (w > 0 && h > 0) ? w * h : 0;
}

bool contains(const PixelRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

// For example, (120 × 1 + 48) / 96 = 1.
int DipsToPixels(int dpi, int dips) { return (dpi * dips + 48) / 96; }

PixelRect CenterIn(const PixelRect& work, int w, int h) {
  // Division truncates, so an odd leftover puts the extra pixel on the right/bottom. For example,
  // a work area 1001 wide and a 500-wide window leave 501, so left = 100 + 250 = 350.
  int left = work.Left + (work.Width() - w) / 2;
  int top = work.Top + (work.Height() - h) / 2;
  return {left, top, left + w, top + h};
}

PixelRect DipRectToPixels(int x, int y, int w, int h, const std::vector<Monitor>& monitors,
                          int systemDpi) {
  dipRect want{x, y, w, h};
  std::vector<std::pair<int64_t, size_t>> order;
  for (size_t i = 0; i < monitors.size(); ++i) {
    int64_t o = overlap(want, monitorDips(monitors[i], systemDpi));
    if (o > 0) order.push_back({o, i});
  }
  // The stable sort keeps monitor order among equal overlaps.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto [o, i] : order) {
    const Monitor& m = monitors[i];
    dipRect md = monitorDips(m, systemDpi);
    // The offset from the monitor's DIP origin is scaled by that monitor's DPI. For example, x =
    // 2020 on a 192-DPI monitor at DIP 1920 gives 1920 + 200 pixels.
    int left = m.Bounds.Left + mulDivRound(x - md.x, m.Dpi, 96);
    int top = m.Bounds.Top + mulDivRound(y - md.y, m.Dpi, 96);
    PixelRect r{left, top, left + mulDivRound(w, m.Dpi, 96), top + mulDivRound(h, m.Dpi, 96)};
    // The converted rectangle must land on the monitor that scaled it.
    int cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    if (contains(m.Bounds, cx, cy)) return r;
  }
  // Both corners are scaled separately, so the width comes from two rounded edges.
  return {mulDivRound(x, systemDpi, 96), mulDivRound(y, systemDpi, 96),
          mulDivRound(x + w, systemDpi, 96), mulDivRound(y + h, systemDpi, 96)};
}

}  // namespace weft::platform
