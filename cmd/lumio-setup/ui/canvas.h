// The drawing operations the wizard's paint routines use, as a narrow
// interface: the toolkit's painter stands behind it in the program (one
// adapter per Draw callback), a recording canvas in tests. Coordinates are
// logical pixels in window space; called on the main thread while painting.
#pragma once

#include <functional>
#include <span>

#include "cmd/lumio-setup/ui/palette.h"
#include "weft/ui/node.h"
#include "weft/ui/time.h"

namespace lumio::setup {

using weft::ui::Rect;

struct gradientStop {
  Color color;
  float at = 0;
};

class canvas {
 public:
  virtual ~canvas() = default;

  // The frame time, the same for every routine of a frame.
  virtual weft::ui::Time now() = 0;
  virtual bool reduceMotion() = 0;
  // Keep frames coming at least this often during the next frame.
  virtual void frameRate(float perSecond) = 0;
  // Repaint once, this long after the frame time.
  virtual void after(weft::ui::Duration d) = 0;

  virtual void fill(Rect box, float radius, Color c) = 0;
  virtual void stroke(Rect box, float radius, float width, Color c) = 0;
  // A linear gradient at `angle` degrees (0 points up, 90 right).
  virtual void linearGradient(Rect box, float radius, float angle, bool oklab,
                              std::span<const gradientStop> stops) = 0;
  // A radial gradient centred at (cx, cy) in window coordinates.
  virtual void radialGradient(Rect box, float cx, float cy, float r,
                              std::span<const gradientStop> stops) = 0;
  // A circle filled (width 0) or stroked.
  virtual void circle(float cx, float cy, float r, float width, Color c) = 0;
  // A circle stroked with a conic gradient starting at `angle` degrees.
  virtual void conicRing(float cx, float cy, float r, float width, float angle,
                         std::span<const gradientStop> stops) = 0;
  // An open polyline with round joins, drawn up to fraction `upTo` of its length.
  virtual void polyline(std::span<const float> xy, float width, float upTo, Color c) = 0;
  // What `paint` draws, clipped to the rounded box.
  virtual void clip(Rect box, float radius, const std::function<void()>& paint) = 0;
};

}  // namespace lumio::setup
