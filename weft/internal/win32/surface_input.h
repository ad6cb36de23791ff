// The translation of a content surface's Win32 input messages into surface
// events: mouse buttons with capture and click counting, leave tracking,
// wheel and zoom, extra buttons and application commands, capture loss,
// keys, characters with surrogate pairs, the input method and the cursor.
//
// It is platform-neutral: everything it needs from the system goes through
// `inputSystem`, which the Win32 surface implements with the real calls and
// tests implement with a scripted fake. One translator per surface, used on
// the main thread only. After `destroyed` it translates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "weft/internal/platform/surface.h"
#include "weft/internal/platform/surface_event.h"

namespace weft::win32 {

// Where the input method's windows go, in client pixels: the composition
// window at (x, y), the candidate window at (x, candidateY) kept off the
// rectangle (x, y)–(x + 1, candidateY) that covers the caret.
struct imePlacement {
  int x = 0, y = 0, candidateY = 0;
  friend bool operator==(const imePlacement&, const imePlacement&) = default;
};

// The placement for a caret rectangle in DIPs at `dpi`.
imePlacement placeIme(const platform::RectF& caret, int dpi);

// How many characters the first `units` UTF-16 units of `s` hold (a pair
// is one character), and how many units its first `chars` characters take.
int charsBefore(std::u16string_view s, int units);
int unitsBefore(std::u16string_view s, int chars);

// Counts presses of the same button close together in time and place.
struct clickCounter {
  int count = 0, button = -1;
  uint32_t ms = 0;
  int x = 0, y = 0;
  // Registers a press at message time `ms` and client pixel (x, y), and
  // answers its click count.
  int press(int button, uint32_t ms, int x, int y, uint32_t doubleClickMs, int width, int height);
};

class inputSystem {
 public:
  virtual ~inputSystem() = default;
  virtual bool keyHeld(int vk) = 0;        // GetKeyState's high bit
  virtual uint32_t doubleClickTime() = 0;  // GetDoubleClickTime (ms)
  virtual int doubleClickWidth() = 0;      // SM_CXDOUBLECLK
  virtual int doubleClickHeight() = 0;     // SM_CYDOUBLECLK
  virtual int wheelScrollLines() = 0;      // SPI_GETWHEELSCROLLLINES
  virtual void screenToClient(int& x, int& y) = 0;
  virtual void clientToScreen(int& x, int& y) = 0;
  virtual void clientSize(int& w, int& h) = 0;  // GetClientRect
  virtual int dpi() = 0;
  virtual uint32_t messageTime() = 0;  // GetMessageTime
  virtual void takeFocus() = 0;        // SetFocus on the surface
  virtual void capture(bool on) = 0;   // SetCapture / ReleaseCapture
  // Whether a window handle (as WM_CAPTURECHANGED carries it) is the surface.
  virtual bool isSurface(int64_t handle) = 0;
  virtual void trackLeave() = 0;  // TrackMouseEvent with TME_LEAVE
  virtual bool dragRunning() = 0;
  // The pointer is over the title bar's snap-layout area.
  virtual bool overSnapArea() = 0;
  // Hands an event to the content; answers whether it was handled.
  virtual bool deliver(platform::SurfaceEvent& ev) = 0;
  // WM_SYSCOMMAND with SC_KEYMENU and the character to the top-level window.
  virtual void keyMenu(uint32_t ch) = 0;
  // SetCursor with the system cursor of a platform cursor number.
  virtual void showCursor(int number) = 0;
  virtual int64_t defaultProc(uint32_t msg, uint64_t wp, int64_t lp) = 0;
  // The input method: a composition string (GCS_COMPSTR or GCS_RESULTSTR,
  // at most 2048 units), the cursor in it (UTF-16 units), associating the
  // default context, cancelling the composition, placing the windows.
  virtual std::u16string imeString(uint32_t which) = 0;
  virtual int imeCursor() = 0;
  virtual void imeAssociate(bool on) = 0;
  virtual void imeCancel() = 0;
  virtual void imePlace(const imePlacement& p) = 0;
};

class surfaceInput {
 public:
  explicit surfaceInput(inputSystem& sys) : sys_(sys) {}

  // Answers true with `result` set when the message was handled; false
  // sends it on to DefWindowProcW.
  bool handle(uint32_t msg, uint64_t wp, int64_t lp, int64_t& result);

  // The content's text-input state (SetTextInput).
  void setTextInput(const platform::TextInputState& s);
  // The content's cursor (SetCursor): a platform cursor number.
  void setCursor(int number) { cursor_ = number; }
  int cursor() const { return cursor_; }
  // The next message `msg` is swallowed (an activation click's release).
  void swallowOnce(uint32_t msg) { ateUp_ = msg; }
  // The window is gone: nothing more is translated or delivered.
  void destroyed() { dead_ = true; }
  uint8_t buttons() const { return buttons_; }
  // The system's move loop took the press (window dragging): its release
  // never reaches the surface.
  void releaseButtons() { buttons_ = 0; }
  // The modifier byte from the keyboard state.
  uint8_t modifiers();

 private:
  bool buttonDown(int button, int64_t lp);
  bool buttonUp(int button, int64_t lp);
  bool wheel(bool horizontal, uint64_t wp, int64_t lp);
  void keyPair(uint16_t key);
  bool key(bool down, bool sys, uint64_t wp, int64_t lp, int64_t& result);
  bool character(uint32_t unit);
  bool composition(int64_t lp);
  // WM_IME_REQUEST: reconversion and position queries from the text-input
  // state (ime_request.cpp).
  bool imeRequest(uint64_t wp, int64_t lp, int64_t& result);
  void takeReconversion(platform::SurfaceEvent& ev);
  void placeImeWindows();
  bool send(platform::SurfaceEvent& ev);
  platform::SurfaceEvent pointerEvent(platform::SurfaceEventKind kind, int px, int py);

  inputSystem& sys_;
  bool dead_ = false;
  uint8_t buttons_ = 0;  // bit per button held
  bool tracking_ = false;
  clickCounter clicks_;
  uint16_t highSurrogate_ = 0;
  platform::TextInputState text_;
  bool imeOn_ = false;
  bool composing_ = false;
  // A reconversion the input method confirmed, in characters of the text:
  // the next commit or composition replaces it. -1 when none.
  int reconvertFrom_ = -1, reconvertTo_ = -1;
  bool taken_ = false;      // the last key-down was taken by the content
  uint32_t ateUp_ = 0;      // a message to swallow once
  bool cancelled_ = false;  // a press was cancelled; its release is swallowed
  int wheelLines_ = 0;      // read once
  int cursor_ = 0;
};

}  // namespace weft::win32
