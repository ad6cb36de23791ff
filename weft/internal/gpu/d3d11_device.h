// The shared Direct3D 11 device of the process (see device_slot.h) and the
// seam through which tests inject device faults.
//
// A device is made with BGRA support at feature level 11_0, 10_1 or 10_0:
// first in hardware (on the GPU the user picked for this executable, else
// on the adapter that shows the window's monitor), then as WARP. Its
// immediate context has multithread protection switched on.
//
// Threads: Acquire and Release from any thread; the device itself is used
// on the main thread.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "weft/internal/gpu/device_slot.h"

namespace weft::gpu {

using Microsoft::WRL::ComPtr;

struct d3dDevice : sharedDevice {
  ComPtr<ID3D11Device> Device;
  ComPtr<ID3D11DeviceContext> Context;
};

// Where tests reach into the device's life. Every member may be empty (the
// real call is made).
struct DeviceSeam {
  // Replaces D3D11CreateDevice (same arguments after the adapter and type).
  std::function<HRESULT(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, ID3D11Device** device,
                        ID3D11DeviceContext** context)>
      Create;
  // Sees every present's result and may replace it (a removed device).
  std::function<HRESULT(HRESULT presented)> Present;
};

// Installs a seam (tests); an empty seam restores the real calls.
void SetDeviceSeam(DeviceSeam seam);
const DeviceSeam& CurrentDeviceSeam();

// A lease on the shared device; `window` picks the adapter when a device
// must be made. Fails with "d3d11: cannot create a device: %#x".
base::Result<std::shared_ptr<d3dDevice>> AcquireDevice(HWND window);
void ReleaseDevice(const std::shared_ptr<d3dDevice>& d);

// "%#x" of an HRESULT, as the error texts show it.
std::string HResultText(HRESULT hr);

// A w × h (at least 1 × 1) texture of one level and one sample in default
// memory, bound as `bind`.
D3D11_TEXTURE2D_DESC TextureDesc(int w, int h, DXGI_FORMAT format, UINT bind);

}  // namespace weft::gpu
