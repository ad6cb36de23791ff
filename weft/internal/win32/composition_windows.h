// DirectComposition on Windows: the composition system of the backend
// (devices made from the shared Direct3D device, watched for removal, the
// retry timer on the application window) and the compositor through which a
// surface composed without a redirection surface shows its frames.
//
// dcomp.dll is loaded at run time, so the program imports nothing that
// older systems lack. Main thread only, except the removal watch: one
// thread per device that waits for the device's removal event and posts
// kMsgCompositionRemoved (with the device's id) to the application window.
#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dcomp.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "base/error.h"
#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/win32/composition.h"

namespace weft::win32 {

using Microsoft::WRL::ComPtr;

// Posted by a removal watch: wParam is the removed device's id.
inline constexpr UINT kMsgCompositionRemoved = WM_APP + 5;
// The retry timer's id on the application window.
inline constexpr UINT_PTR kRecomposeTimer = 1;

class Backend;

// A DirectComposition device on a lease of the shared Direct3D device.
class dcompDevice final : public compositionDevice {
 public:
  ~dcompDevice() override;
  bool software() override { return lease_->Software; }
  bool removed() override;
  void invalidateLease() override { lease_->Invalid.store(true); }

  IDCompositionDevice* Device() const { return dcomp_.Get(); }
  ID3D11DeviceContext* Context() const { return lease_->Context.Get(); }

 private:
  friend class dcompSystem;
  dcompDevice() = default;
  // Watches the device for removal (systems without removal events report
  // nothing; a loss then shows as a failing present).
  void watch(HWND app, uint64_t id);

  std::shared_ptr<gpu::d3dDevice> lease_;
  ComPtr<IDCompositionDevice> dcomp_;
  ComPtr<IUnknown> device4_;  // ID3D11Device4, when the watch is registered
  DWORD cookie_ = 0;
  HANDLE removedEvent_ = nullptr, stop_ = nullptr;
  std::thread watcher_;
};

class dcompSystem final : public compositionSystem {
 public:
  explicit dcompSystem(Backend* backend) : backend_(backend) {}
  base::Result<std::unique_ptr<compositionDevice>> create(uint64_t id) override;
  int64_t now() override { return static_cast<int64_t>(GetTickCount64()); }
  void setTimer(int64_t delayMs) override;
  void killTimer() override;
  void log(const std::string& line) override;

 private:
  Backend* backend_;
};

// The layer of one surface: a target on the surface window, a visual and a
// composition surface the frame's rows are copied into.
class surfaceCompositor {
 public:
  // Shows premultiplied BGRA rows. An error means the device cannot be used.
  base::Status Present(dcompDevice& device, HWND hwnd, std::span<const uint8_t> pixels, int stride,
                       int width, int height);

 private:
  ComPtr<IDCompositionTarget> target_;
  ComPtr<IDCompositionVisual> visual_;
  ComPtr<IDCompositionSurface> surface_;
  int width_ = 0, height_ = 0;
};

// Shows premultiplied BGRA rows in `hwnd` through `compositor` (made when
// empty) on the backend's composition, for `client`. Answers whether they
// were shown: without a device the client is redrawn once one may be made
// again; a failing device loses the composition (which frees every client's
// compositor and starts over).
bool composeRows(composition& comp, compositionClient* client,
                 std::unique_ptr<surfaceCompositor>& compositor, HWND hwnd,
                 std::span<const uint8_t> pixels, int stride, int width, int height);

}  // namespace weft::win32
