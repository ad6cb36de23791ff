/*
 * Turns each Win32 message the surface receives into platform surface events, asking the system
 * everything else through inputSystem. handle dispatches by message number to helpers; each builds
 * a SurfaceEvent, pointer coordinates go from pixels to DIPs in pointerEvent, and send stops
 * delivering after destroyed. State carries across messages: buttons_ and cancelled_ tie presses
 * to releases and capture loss, taken_ ties a key-down to the WM_SYSCHAR that follows, and
 * highSurrogate_ joins WM_CHAR halves. setTextInput drives the input method's association and
 * placement between messages.
 */
#include "weft/internal/win32/surface_input.h"

#include <cmath>
#include <cstdlib>

#include "base/utf.h"
#include "weft/internal/platform/keys.h"
#include "weft/internal/win32/key_table.h"
#include "weft/internal/win32/messages.h"

namespace weft::win32 {
namespace {

using platform::SurfaceEvent;
using Kind = platform::SurfaceEventKind;

// Sign-extending matters for coordinates: a low word of 0xFFFF gives -1, not 65535.
int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint64_t>(v) & 0xFFFF); }
int16_t high16(int64_t v) {
  return static_cast<int16_t>((static_cast<uint64_t>(v) >> 16) & 0xFFFF);
}

bool isModifierKey(uint64_t vk) {
  // Shift, Control and Alt (16–18), both Windows keys (91, 92), and their sided variants
  // (160–165).
  return (vk >= 16 && vk <= 18) || vk == 91 || vk == 92 || (vk >= 160 && vk <= 165);
}

}  // namespace

// A unit count that lands inside a surrogate pair still counts the whole pair. For "a" followed by
// a pair, units 2 and 3 both give 2.
int charsBefore(std::u16string_view s, int units) {
  int chars = 0;
  for (size_t i = 0; i < s.size() && static_cast<int>(i) < units; ++i) {
    const bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                      s[i + 1] <= 0xDFFF;
    if (pair) ++i;
    ++chars;
  }
  return chars;
}

// The result stops at the string's end, so asking for more characters than exist answers s.size().
int unitsBefore(std::u16string_view s, int chars) {
  size_t i = 0;
  for (int c = 0; i < s.size() && c < chars; ++c) {
    const bool pair = s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
                      s[i + 1] <= 0xDFFF;
    i += pair ? 2 : 1;
  }
  return static_cast<int>(i);
}

imePlacement placeIme(const platform::RectF& caret, int dpi) {
  const double s = dpi;
  imePlacement p;
  // DIPs become pixels rounded to nearest: at 144 dpi, X = 10 gives floor(1488 / 96) = 15.
  p.x = static_cast<int>(std::floor((s * caret.X + 48) / 96));
  p.y = static_cast<int>(std::floor((s * caret.Y + 48) / 96));
  // The height is rounded to whole DIPs first, then scaled with integer division: H = 20 at 144
  // dpi adds 2928 / 96 = 30.
  const auto h = static_cast<int64_t>(std::floor(caret.H + 0.5));
  p.candidateY = p.y + static_cast<int>((dpi * h + 48) / 96);
  return p;
}

int clickCounter::press(int b, uint32_t now, int px, int py, uint32_t doubleClickMs, int width,
                        int height) {
  // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. The distance
  // allowed is half the double-click rectangle each way, so width 4 allows |dx| <= 2.
  const bool again = count > 0 && b == button && now - ms <= doubleClickMs &&
                     std::abs(px - x) <= width / 2 && std::abs(py - y) <= height / 2;
  count = again ? count + 1 : 1;
  button = b;
  ms = now;
  x = px;
  y = py;
  return count;
}

uint8_t surfaceInput::modifiers() {
  uint8_t m = 0;
  if (sys_.keyHeld(wm::kVkShift)) m |= platform::kModShift;
  if (sys_.keyHeld(wm::kVkControl)) m |= platform::kModControl;
  if (sys_.keyHeld(wm::kVkMenu)) m |= platform::kModAlt;
  if (sys_.keyHeld(wm::kVkLWin) || sys_.keyHeld(wm::kVkRWin)) m |= platform::kModSuper;
  return m;
}

// After destroyed this answers false without reaching the content.
bool surfaceInput::send(SurfaceEvent& ev) { return !dead_ && sys_.deliver(ev); }

SurfaceEvent surfaceInput::pointerEvent(Kind kind, int px, int py) {
  SurfaceEvent ev;
  ev.Kind = kind;
  // A dpi of zero or less falls back to 96. At 144 dpi, pixel 150 becomes 100 DIPs.
  const int dpi = sys_.dpi() > 0 ? sys_.dpi() : 96;
  ev.X = px * 96.0 / dpi;
  ev.Y = py * 96.0 / dpi;
  ev.Mods = modifiers();
  return ev;
}

bool surfaceInput::handle(uint32_t msg, uint64_t wp, int64_t lp, int64_t& result) {
  if (dead_) return false;
  result = 0;
  // This range contains WM_MOUSEWHEEL, which is excluded by name.
  const bool buttonMsg =
      msg >= wm::kLButtonDown && msg <= wm::kXButtonDblClk && msg != wm::kMouseWheel;
  // Any button message clears a pending swallow, and only the matching one is eaten, so a
  // different button cancels it.
  if (buttonMsg && ateUp_ != 0) {
    const bool eat = msg == ateUp_;
    ateUp_ = 0;
    if (eat) return true;
  }
  switch (msg) {
    case wm::kMouseMove: {
      // Leave tracking is requested once per entry; WM_MOUSELEAVE clears tracking_ so the next
      // move asks again.
      if (!tracking_) {
        tracking_ = true;
        sys_.trackLeave();
      }
      SurfaceEvent ev = pointerEvent(Kind::kPointerMove, low16(lp), high16(lp));
      send(ev);
      return true;
    }
    case wm::kLButtonDown:
    case wm::kLButtonDblClk:
      return buttonDown(0, lp);
    case wm::kRButtonDown:
    case wm::kRButtonDblClk:
      return buttonDown(1, lp);
    case wm::kMButtonDown:
    case wm::kMButtonDblClk:
      return buttonDown(2, lp);
    case wm::kLButtonUp:
      return buttonUp(0, lp);
    case wm::kRButtonUp:
      return buttonUp(1, lp);
    case wm::kMButtonUp:
      return buttonUp(2, lp);
    case wm::kMouseWheel:
    case wm::kMouseHWheel:
      return wheel(msg == wm::kMouseHWheel, wp, lp);
    case wm::kXButtonUp: {
      const uint32_t which = static_cast<uint32_t>((wp >> 16) & 0xFFFF);
      if (which == wm::kXButton1) keyPair(platform::kKeyBrowserBack);
      if (which == wm::kXButton2) keyPair(platform::kKeyBrowserForward);
      // Answering 1 marks the extra-button message as processed.
      result = 1;
      return true;
    }
    case wm::kXButtonDown:
    case wm::kXButtonDblClk:
      result = 1;
      return true;
    case wm::kAppCommand: {
      // Masking with 0x0FFF keeps the command and drops the device bits of the high word.
      const uint32_t cmd = static_cast<uint32_t>((static_cast<uint64_t>(lp) >> 16) & 0x0FFF);
      if (cmd == wm::kAppCommandBrowserBackward) {
        keyPair(platform::kKeyBrowserBack);
      } else if (cmd == wm::kAppCommandBrowserForward) {
        keyPair(platform::kKeyBrowserForward);
      } else {
        // Other commands fall through to the default window procedure.
        return false;
      }
      result = 1;
      return true;
    }
    case wm::kCaptureChanged:
      // Cancels only when buttons are held, capture went to some other window, and no drag is
      // running; cancelled_ then swallows the release.
      if (buttons_ != 0 && !sys_.isSurface(lp) && !sys_.dragRunning()) {
        buttons_ = 0;
        cancelled_ = true;
        SurfaceEvent ev;
        ev.Kind = Kind::kPointerCancel;
        ev.Mods = modifiers();
        send(ev);
      }
      return true;
    case wm::kMouseLeave:
      tracking_ = false;
      // No leave event is sent while the pointer sits over the snap-layout area.
      if (!sys_.overSnapArea()) {
        SurfaceEvent ev;
        ev.Kind = Kind::kPointerLeave;
        ev.Mods = modifiers();
        send(ev);
      }
      return true;
    case wm::kKeyDown:
    case wm::kSysKeyDown:
      return key(true, msg == wm::kSysKeyDown, wp, lp, result);
    case wm::kKeyUp:
    case wm::kSysKeyUp:
      return key(false, msg == wm::kSysKeyUp, wp, lp, result);
    case wm::kChar:
      return character(static_cast<uint32_t>(wp));
    case wm::kSysChar:
      // Characters up to space, and any after a key-down the content took, go to the default
      // procedure; the rest open the menu through keyMenu.
      if (taken_ || wp <= 32) return false;
      sys_.keyMenu(static_cast<uint32_t>(wp));
      return true;
    case wm::kImeSetContext:
      // The content draws the composition itself.
      result = sys_.defaultProc(msg, wp,
                                static_cast<int64_t>(static_cast<uint64_t>(lp) &
                                                     ~uint64_t{wm::kIscShowUiCompositionWindow}));
      return true;
    case wm::kImeStartComposition:
      composing_ = true;
      placeImeWindows();
      return true;
    case wm::kImeComposition:
      return composition(lp);
    case wm::kImeRequest:
      return imeRequest(wp, lp, result);
    case wm::kImeEndComposition: {
      composing_ = false;
      reconvertFrom_ = reconvertTo_ = -1;
      SurfaceEvent ev;
      ev.Kind = Kind::kComposition;
      send(ev);
      return true;
    }
    case wm::kImeChar:
      return true;  // the result string arrived with WM_IME_COMPOSITION
    case wm::kSetCursor:
      // Non-client hit tests keep the system's border and caption cursors.
      if ((static_cast<uint64_t>(lp) & 0xFFFF) != wm::kHtClient) return false;
      sys_.showCursor(cursor_);
      result = 1;
      return true;
    case wm::kGetDlgCode:
      result = wm::kDlgCodeWantAllKeysAndChars;
      return true;
    default:
      return false;
  }
}

bool surfaceInput::buttonDown(int button, int64_t lp) {
  sys_.takeFocus();
  // Capture starts with the first held button, so pressing a second button does not capture again.
  if (buttons_ == 0) sys_.capture(true);
  buttons_ = static_cast<uint8_t>(buttons_ | (1u << button));
  cancelled_ = false;
  const int px = low16(lp), py = high16(lp);
  const int count = clicks_.press(button, sys_.messageTime(), px, py, sys_.doubleClickTime(),
                                  sys_.doubleClickWidth(), sys_.doubleClickHeight());
  SurfaceEvent ev = pointerEvent(Kind::kPointerDown, px, py);
  ev.Button = button;
  ev.Clicks = count;
  send(ev);
  return true;
}

bool surfaceInput::buttonUp(int button, int64_t lp) {
  // The release of a press that capture loss already cancelled.
  if (cancelled_ && buttons_ == 0) return true;
  buttons_ = static_cast<uint8_t>(buttons_ & ~(1u << button));
  if (buttons_ == 0) sys_.capture(false);
  SurfaceEvent ev = pointerEvent(Kind::kPointerUp, low16(lp), high16(lp));
  ev.Button = button;
  // The release reports the click count of the latest press, whichever button it was.
  ev.Clicks = clicks_.count;
  send(ev);
  // Unhandled, so the system still sends WM_CONTEXTMENU.
  return button != 1;
}

bool surfaceInput::wheel(bool horizontal, uint64_t wp, int64_t lp) {
  const int d = static_cast<int16_t>((wp >> 16) & 0xFFFF);
  int px = low16(lp), py = high16(lp);
  // Wheel messages carry screen coordinates, unlike the other mouse messages.
  sys_.screenToClient(px, py);
  const uint8_t mods = modifiers();
  // Deltas that are not a multiple of 120 count as precise; a classic notch is exactly 120.
  const bool precise = d % wm::kWheelDelta != 0;
  if (!horizontal && (mods & platform::kModControl) != 0 && precise) {
    // A precision touchpad's pinch.
    SurfaceEvent ev = pointerEvent(Kind::kZoom, px, py);
    // A delta of 360 doubles the scale; a delta of -120 gives about 0.794.
    ev.Scale = std::pow(2.0, d / 360.0);
    send(ev);
    return true;
  }
  if (wheelLines_ == 0) {
    const int lines = sys_.wheelScrollLines();
    // Read on the first wheel message only; a setting outside 1–99 uses 3.
    wheelLines_ = lines >= 1 && lines <= 99 ? lines : 3;
  }
  // Example: d = 120 and 3 lines give 99; the vertical sign flips, so wheel-up gives a negative
  // DY.
  const double amount = d / 120.0 * wheelLines_ * 33;
  SurfaceEvent ev = pointerEvent(Kind::kScroll, px, py);
  if (horizontal) {
    ev.DX = amount;
  } else {
    ev.DY = -amount;
  }
  ev.Precise = precise;
  send(ev);
  return true;
}

void surfaceInput::keyPair(uint16_t key) {
  SurfaceEvent down;
  down.Kind = Kind::kKeyDown;
  down.Key = key;
  down.Mods = modifiers();
  send(down);
  // The key-up copies the key-down, so both carry the same modifiers.
  SurfaceEvent up = down;
  up.Kind = Kind::kKeyUp;
  send(up);
}

bool surfaceInput::key(bool down, bool sys, uint64_t wp, int64_t lp, int64_t& result) {
  const auto data = static_cast<uint64_t>(lp);
  // Codes above 255 become -1, which keyFromVirtualKey answers with kKeyNone.
  const int vk = wp <= 255 ? static_cast<int>(wp) : -1;
  const int scan = static_cast<int>((data >> 16) & 0xFF);
  const bool extended = ((data >> 24) & 1) != 0;
  if (isModifierKey(wp)) {
    SurfaceEvent ev;
    ev.Kind = Kind::kModifiers;
    ev.Mods = modifiers();
    send(ev);
  }
  if (down) taken_ = false;
  constexpr uint16_t none = platform::kKeyNone;
  uint16_t logical = keyFromVirtualKey(vk, extended);
  // Extended keys get no physical key here, because only the plain scan table is consulted.
  uint16_t physical = extended ? none : keyFromScanCode(scan, false);
  const uint16_t scanKey =
      vk == wm::kVkProcessKey || vk == wm::kVkPacket ? none : keyFromScanCode(scan, extended);
  if (!down && vk == wm::kVkProcessKey) {
    // The input method ate the key's press; lift what was held there.
    logical = keyFromScanCode(scan, extended);
    physical = logical;
  }
  SurfaceEvent ev;
  ev.Mods = modifiers();
  ev.PhysicalKey = physical;
  ev.ScanKey = scanKey;
  const uint8_t chord = platform::kModControl | platform::kModAlt | platform::kModSuper;
  // Keys with no logical meaning still count as keys when a Control, Alt or Super chord is held;
  // otherwise they go out as raw events.
  if (logical != platform::kKeyNone || (physical != platform::kKeyNone && (ev.Mods & chord) != 0)) {
    ev.Kind = down ? Kind::kKeyDown : Kind::kKeyUp;
    ev.Key = logical;
    // Bit 30 of lParam marks that the key was already down before this message.
    ev.Repeat = down && ((data >> 30) & 1) != 0;
  } else {
    ev.Kind = down ? Kind::kRawKeyDown : Kind::kRawKeyUp;
  }
  const bool answer = send(ev);
  result = 0;
  // Every key-up is answered as handled except system key-ups, which go on to the default
  // procedure.
  if (!down) return !sys;
  // Raw key-downs leave taken_ false, because it was reset at the top for every down.
  if (ev.Kind == Kind::kKeyDown) taken_ = answer;
  // System keys nobody took keep their meaning (Alt+F4, the window menu).
  return !sys || taken_;
}

bool surfaceInput::character(uint32_t unit) {
  auto insert = [&](uint32_t cp) {
    // Control characters such as Enter (13), Tab (9) and Backspace (8) produce no text.
    if (cp < 32 || cp == 0x7F) return;
    SurfaceEvent ev;
    ev.Kind = Kind::kTextInsert;
    base::AppendUtf8(ev.Text, cp);
    send(ev);
  };
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A high surrogate arriving while another is pending emits U+FFFD for the earlier one.
    if (highSurrogate_ != 0) insert(0xFFFD);
    highSurrogate_ = static_cast<uint16_t>(unit);
    return true;
  }
  uint32_t cp = unit > 0x10FFFF ? 0xFFFD : unit;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // For example, 0xD83D then 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. A low surrogate
    // with no pending high gives U+FFFD.
    cp = highSurrogate_ != 0 ? 0x10000 + ((highSurrogate_ - 0xD800u) << 10) + (unit - 0xDC00)
                             : 0xFFFD;
  } else if (highSurrogate_ != 0) {
    insert(0xFFFD);
  }
  highSurrogate_ = 0;
  insert(cp);
  return true;
}

bool surfaceInput::composition(int64_t lp) {
  const auto flags = static_cast<uint64_t>(lp);
  // The committed result is sent before any new composition, so text lands ahead of the next
  // preedit.
  if ((flags & wm::kGcsResultStr) != 0) {
    SurfaceEvent ev;
    ev.Kind = Kind::kTextInsert;
    ev.Text = base::Utf16ToUtf8(sys_.imeString(wm::kGcsResultStr));
    takeReconversion(ev);
    send(ev);
  }
  if ((flags & wm::kGcsCompStr) != 0) {
    const std::u16string s = sys_.imeString(wm::kGcsCompStr);
    const int units =
        (flags & wm::kGcsCursorPos) != 0 ? sys_.imeCursor() : static_cast<int>(s.size());
    SurfaceEvent ev;
    ev.Kind = Kind::kComposition;
    ev.Text = base::Utf16ToUtf8(s);
    ev.Caret = charsBefore(s, units);
    takeReconversion(ev);
    send(ev);
  } else if ((flags & wm::kGcsResultStr) == 0 && sys_.imeString(wm::kGcsCompStr).empty()) {
    SurfaceEvent ev;
    ev.Kind = Kind::kComposition;  // cancelled: an empty composition
    send(ev);
  }
  placeImeWindows();
  return true;
}

void surfaceInput::placeImeWindows() {
  // Windows are placed only while the content wants text input with an input method.
  if (dead_ || !text_.Active || !text_.AcceptsIME) return;
  sys_.imePlace(placeIme(text_.Caret, sys_.dpi() > 0 ? sys_.dpi() : 96));
}

void surfaceInput::setTextInput(const platform::TextInputState& s) {
  if (dead_) return;
  const bool active = s.Active && s.AcceptsIME;
  const bool clientChanged = s.Client != text_.Client;
  const bool caretMoved = s.Caret.X != text_.Caret.X || s.Caret.Y != text_.Caret.Y ||
                          s.Caret.W != text_.Caret.W || s.Caret.H != text_.Caret.H;
  // text_ is replaced before placeImeWindows, so placement uses the new caret.
  text_ = s;
  // Associating the context and releasing it happen only on a change of state, and a composition
  // is cancelled before the context is released.
  if (active && !imeOn_) {
    imeOn_ = true;
    sys_.imeAssociate(true);
  } else if (!active && imeOn_) {
    imeOn_ = false;
    if (composing_) sys_.imeCancel();
    composing_ = false;
    sys_.imeAssociate(false);
  } else if (active && clientChanged && composing_) {
    composing_ = false;
    sys_.imeCancel();
  }
  // A confirmed reconversion refers to the old client's text, so it is dropped.
  if (clientChanged || !active) reconvertFrom_ = reconvertTo_ = -1;
  if (active && caretMoved) placeImeWindows();
}

}  // namespace weft::win32
