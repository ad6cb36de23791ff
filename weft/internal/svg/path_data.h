// Path data (`d`) and the basic shapes turned into path outlines.
#pragma once

#include <string_view>

#include "weft/internal/svg/geom.h"

namespace weft::svg {

// Parses SVG path data. An error stops parsing; what was read before it stays.
Path ParsePathData(std::string_view d);

// Appends an elliptical arc from `from` to `to` as cubics (radii scaled up when
// too small; a zero radius gives a line).
void AppendArc(Path& path, Point from, double rx, double ry, double x_axis_degrees, bool large_arc,
               bool sweep, Point to);

void AppendRect(Path& path, double x, double y, double w, double h, double rx, double ry);
void AppendEllipse(Path& path, double cx, double cy, double rx, double ry);

}  // namespace weft::svg
