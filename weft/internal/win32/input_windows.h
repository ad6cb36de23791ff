// The Win32 system a content surface's input translation runs on.
#pragma once

#include <windows.h>

#include "weft/internal/win32/surface_input.h"

namespace weft::win32 {

// A forward declaration is enough, because only a pointer to Win32Window is held.
class Win32Window;

// Implements inputSystem for one surface window, so surfaceInput reaches the system through these
// overrides.
class SurfaceInputSystem final : public inputSystem {
 public:
  // Keeps the handle and owner as given. The implicit destructor neither closes the window nor
  // deletes the owner.
  SurfaceInputSystem(HWND surface, Win32Window* owner) : hwnd_(surface), owner_(owner) {}

  bool keyHeld(int vk) override;
  uint32_t doubleClickTime() override;
  int doubleClickWidth() override;
  int doubleClickHeight() override;
  int wheelScrollLines() override;
  void screenToClient(int& x, int& y) override;
  void clientToScreen(int& x, int& y) override;
  void clientSize(int& w, int& h) override;
  int dpi() override;
  uint32_t messageTime() override;
  void takeFocus() override;
  void capture(bool on) override;
  bool isSurface(int64_t handle) override;
  void trackLeave() override;
  bool dragRunning() override;
  bool overSnapArea() override;
  // Answers whether the content handled the event; the translator uses that answer for key results
  // and taken_.
  bool deliver(platform::SurfaceEvent& ev) override;
  void keyMenu(uint32_t ch) override;
  void showCursor(int number) override;
  int64_t defaultProc(uint32_t msg, uint64_t wp, int64_t lp) override;
  std::u16string imeString(uint32_t which) override;
  int imeCursor() override;
  void imeAssociate(bool on) override;
  void imeCancel() override;
  void imePlace(const imePlacement& p) override;

 private:
  // The surface window that the system queries and calls act on.
  HWND hwnd_;
  // The owning window; it is not owned here.
  Win32Window* owner_;
};

// SetCursor with the system (or drawn) cursor of a platform cursor number.
void ShowSurfaceCursor(int number);

}  // namespace weft::win32
