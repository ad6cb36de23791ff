// A plain top-level window for the Direct3D renderer's tests: its frames go
// through a swap chain.
#pragma once

#include <windows.h>

#include "weft/internal/platform/surface.h"

namespace weft::gpu::testing {

class testWindow {
 public:
  testWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"weft-gpu-test";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, L"weft-gpu-test", L"gpu", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                            nullptr, nullptr, wc.hInstance, nullptr);
  }
  ~testWindow() { DestroyWindow(hwnd_); }
  testWindow(const testWindow&) = delete;
  testWindow& operator=(const testWindow&) = delete;
  platform::NativeSurface native() const { return {hwnd_, false}; }

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace weft::gpu::testing
