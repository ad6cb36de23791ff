// The pointer shapes an element may ask for with Element::Cursor. The
// platform's cursor number is the value minus one (Default is 0); Unset
// leaves the choice to the element's ancestors.
#pragma once

#include <cstdint>

namespace weft::ui {

enum class Cursor : uint8_t {
  Unset = 0,
  Default = 1,
  Pointer = 2,
  Text = 3,
  Move = 4,
  EWResize = 5,
  NSResize = 6,
  NWSEResize = 7,
  NESWResize = 8,
  NotAllowed = 9,
  Crosshair = 10,
  Grab = 11,
  Grabbing = 12,
  None = 23,
  Progress = 24,
  Wait = 25,
  Help = 26,
  Cell = 27,
  ZoomIn = 28,
  ZoomOut = 29,
  AllScroll = 30,
  NoDrop = 31,
};

// The platform cursor number of a cursor (Unset counts as Default).
inline int platformCursor(Cursor c) { return c == Cursor::Unset ? 0 : static_cast<int>(c) - 1; }

}  // namespace weft::ui
