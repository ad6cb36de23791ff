// The runtime's event entry: surface events from the window's content host,
// and the input work that follows every full frame.
#include <cmath>

#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"

namespace weft::ui {
namespace {

using K = platform::SurfaceEventKind;

bool finitePoint(const platform::SurfaceEvent& ev) {
  return std::isfinite(ev.X) && std::isfinite(ev.Y);
}

}  // namespace

bool engine::event(platform::SurfaceEvent& ev) {
  if (closed) return false;
  switch (ev.Kind) {
    case K::kFrame:
      frameEvent();
      return true;
    case K::kShown:
      shownEvent();
      return true;
    case K::kHidden:
      hiddenEvent();
      return true;
    default:
      break;
  }
  // Input: the next frame is not held back by occlusion. A pointer move or
  // leave keeps a pending hover repaint unless the modifiers changed.
  inputPending = true;
  redraw = false;
  const bool pointerOnly = ev.Kind == K::kPointerMove || ev.Kind == K::kPointerLeave;
  if (!pointerOnly || ev.Mods != input.mods) lookDue = false;
  switch (ev.Kind) {
    case K::kResize:
      requestFrame();
      return true;
    case K::kPointerMove:
      if (!finitePoint(ev)) return false;
      input.mods = ev.Mods;
      pointerMove(static_cast<float>(ev.X), static_cast<float>(ev.Y));
      return true;
    case K::kPointerDown:
      if (!finitePoint(ev)) return false;
      return pointerDown(ev);
    case K::kPointerUp:
      return pointerUp(ev, false);
    case K::kPointerCancel:
      input.mods = ev.Mods;
      cancelPress();
      return true;
    case K::kPointerLeave:
      pointerLeave();
      return true;
    case K::kScroll:
      if (!finitePoint(ev) || !std::isfinite(ev.DX) || !std::isfinite(ev.DY)) return false;
      return wheel(ev);
    case K::kKeyDown:
      return keyDown(ev);
    case K::kKeyUp:
      return keyUp(ev);
    case K::kModifiers:
      input.mods = ev.Mods;
      return true;
    case K::kTextInsert:
    case K::kComposition:
    case K::kEditCommand:
      return menuText(*this, ev) || textInputEvent(*this, ev);
    case K::kFocus:
    case K::kBlur:
      windowFocusChanged(ev.Kind == K::kFocus);
      return true;
    default:
      // Content zoom belongs to zoomable content, which this runtime does
      // not have.
      return false;
  }
}

// After a full frame (no longer inside it, so requests schedule frames):
// elements may have moved under a still pointer, a press may have lost its
// element, an unclaimed Escape goes to the host.
void engine::afterFrameInput() {
  if (pressedId != 0 && stateOf(pressedId) == nullptr) {
    pressedId = 0;
    input.pressButton = -1;
    requestFrame();
  }
  if (input.spacePressed != 0 && stateOf(input.spacePressed) == nullptr) input.spacePressed = 0;
  updatePressed();
  const std::vector<uint64_t> before = hover;
  if (rehover()) hoverChanged(before);
  updateCursor();
  // Released clicks held back past the frame's last pass.
  if (input.deferredDue) requestFrame();
  if (input.escapePending) {
    input.escapePending = false;
    h->escape();
  }
}

}  // namespace weft::ui
