// A drawing surface covering a window's client area, and the optional
// abilities a surface may offer. The content host probes the abilities with
// dynamic_cast, so a backend implements only what its platform can do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace weft::platform {

struct SurfaceSize {
  double Width = 0, Height = 0;  // DIPs
  double Scale = 1;              // device pixels per DIP
};

// What a GPU renderer needs to draw into the surface.
struct NativeSurface {
  void* Window = nullptr;      // the platform window handle (HWND on Win32)
  bool NoRedirection = false;  // composed without a redirection bitmap
  bool empty() const { return Window == nullptr; }
};

// A rectangle in DIPs.
struct RectF {
  double X = 0, Y = 0, W = 0, H = 0;
};

// The text-input state of the focused editable element, passed unchanged
// from the content to the surface (the input method places its windows from
// it).
struct TextInputState {
  bool Active = false;
  bool AcceptsIME = false;
  RectF Caret;
  std::string Text;
  int SelectionStart = 0, SelectionEnd = 0;
  uint64_t Client = 0;  // identifies the text-input client; 0 = none
  uint32_t Flags = 0;
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual SurfaceSize Size() = 0;
  // Ask for a frame event; coalesced by the platform.
  virtual void RequestFrame() = 0;
  // Show a rendered image: premultiplied BGRA rows, top to bottom.
  virtual void PresentPixels(std::span<const uint8_t> pixels, int stride, int width,
                             int height) = 0;
  // Platform cursor number (the toolkit's cursor value minus one).
  virtual void SetCursor(int cursor) = 0;
  virtual void SetTextInput(const TextInputState& state) = 0;
  virtual NativeSurface Native() = 0;
};

// One item of a native pop-up menu.
struct MenuItem {
  std::string Label;
  bool Enabled = true;
  bool Separator = false;
};

// Shows native pop-up menus (the edit menu in the native presentation).
class PopupMenuSurface {
 public:
  virtual ~PopupMenuSurface() = default;
  // Shows `items` with their top-left (top-right when `rtl`) at (x, y) in
  // DIPs and answers the chosen item's 1-based position, 0 when nothing was
  // chosen. Main thread; runs the menu's own message loop until it closes.
  virtual int PopupMenu(const std::vector<MenuItem>& items, double x, double y, bool rtl) = 0;
};

// The content has presented its first frame.
class FirstFrameSurface {
 public:
  virtual ~FirstFrameSurface() = default;
  virtual void FirstFrame() = 0;
};

// Deliver an unpaced frame event at once, or, when input is waiting, right
// after that input has been handled (input is never made to wait for a frame).
class PacedSurface {
 public:
  virtual ~PacedSurface() = default;
  virtual void FrameNow() = 0;
};

class OccludableSurface {
 public:
  virtual ~OccludableSurface() = default;
  virtual bool Occluded() = 0;
};

class RefreshSurface {
 public:
  virtual ~RefreshSurface() = default;
  // The display's refresh rate in Hz, 0 when unknown.
  virtual double RefreshRate() = 0;
  // Blocks until the next display refresh; callable from any thread.
  virtual void AwaitRefresh() = 0;
};

class BackgroundSurface {
 public:
  virtual ~BackgroundSurface() = default;
  virtual void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
};

class MaterialSurface {
 public:
  virtual ~MaterialSurface() = default;
  virtual bool ShowsMaterial() = 0;
};

struct DamageRect {
  int X = 0, Y = 0, W = 0, H = 0;
};

class DamageSurface {
 public:
  virtual ~DamageSurface() = default;
  virtual void PresentDamage(std::span<const uint8_t> pixels, int stride, int width, int height,
                             std::span<const DamageRect> damage) = 0;
};

class WideGamutSurface {
 public:
  virtual ~WideGamutSurface() = default;
  virtual bool WideGamut() = 0;
};

class IdleSurface {
 public:
  virtual ~IdleSurface() = default;
  virtual void Idle() = 0;
};

class FrameAheadSurface {
 public:
  virtual ~FrameAheadSurface() = default;
  virtual bool FrameAhead() = 0;
};

class ImmediateFrameSurface {
 public:
  virtual ~ImmediateFrameSurface() = default;
  virtual bool FramesAtOnce() = 0;
};

class FrameRateSurface {
 public:
  virtual ~FrameRateSurface() = default;
  virtual void SetFrameRate(double rate) = 0;
};

}  // namespace weft::platform
