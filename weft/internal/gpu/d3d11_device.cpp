/*
 * Builds the process's single Direct3D 11 device and hands out leases on it through a device slot
 * that is given makeDevice. AcquireDevice stores the caller's window in an atomic before asking
 * the slot, so pickAdapter can read it. The adapter comes from the user's per-executable GPU
 * preference, else the adapter driving the window's monitor, else the default. Device creation
 * goes through the test seam when one is installed, under the same mutex SetDeviceSeam takes.
 */
#include "weft/internal/gpu/d3d11_device.h"

#include <d3d10.h>
#include <dxgi1_6.h>
#include <algorithm>

#include <atomic>
#include <cstdio>
#include <vector>

#include "weft/internal/gpu/gpu_preference.h"

namespace weft::gpu {
namespace {

std::mutex& seamMutex() {
  static std::mutex mu;
  return mu;
}

DeviceSeam& seam() {
  static DeviceSeam s;
  return s;
}

std::atomic<HWND> windowForAdapter{nullptr};

GpuPreference userPreference() {
  std::wstring exe(MAX_PATH, L'\0');
  // A result equal to the buffer size means the path was truncated, so the buffer doubles (260,
  // then 520, and so on) until the path fits. A result of zero means no path, so there is no
  // preference.
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
    if (n == 0) return GpuPreference::kNone;
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  wchar_t value[512];
  DWORD bytes = sizeof value;
  // The value is named by the executable's full path and is capped at 512 wide characters. A
  // missing value, a non-string value or a longer value all yield kNone.
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\DirectX\\UserGpuPreferences",
                   exe.c_str(), RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
    return GpuPreference::kNone;
  return ParseGpuPreference(value);
}

// The adapter to try in hardware, or null for the system's default.
ComPtr<IDXGIAdapter> pickAdapter(HWND window) {
  ComPtr<IDXGIFactory1> factory;
  if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)))) return nullptr;
  const GpuPreference pref = userPreference();
  if (pref != GpuPreference::kNone) {
    ComPtr<IDXGIFactory6> f6;
    ComPtr<IDXGIAdapter> a;
    if (SUCCEEDED(factory.As(&f6)) &&
        SUCCEEDED(f6->EnumAdapterByGpuPreference(0,
                                                 pref == GpuPreference::kPowerSaving
                                                     ? DXGI_GPU_PREFERENCE_MINIMUM_POWER
                                                     : DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE,
                                                 IID_PPV_ARGS(&a))))
      return a;
  }
  // Without a window there is no monitor to match, so null lets the runtime choose its default
  // adapter.
  if (!window) return nullptr;
  const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  ComPtr<IDXGIAdapter1> adapter;
  // The first adapter with an output on the window's nearest monitor wins. Outputs and adapters
  // are reset so each enumeration fills an empty pointer.
  for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; i++) {
    ComPtr<IDXGIOutput> output;
    for (UINT j = 0; adapter->EnumOutputs(j, &output) != DXGI_ERROR_NOT_FOUND; j++) {
      DXGI_OUTPUT_DESC d;
      if (SUCCEEDED(output->GetDesc(&d)) && d.Monitor == monitor) return adapter;
      output.Reset();
    }
    adapter.Reset();
  }
  return nullptr;
}

HRESULT createDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE type, ID3D11Device** device,
                     ID3D11DeviceContext** context) {
  {
    std::lock_guard<std::mutex> lock(seamMutex());
    // The seam is read and called while the lock is held, so a concurrent SetDeviceSeam cannot
    // swap it mid-call.
    if (seam().Create) return seam().Create(adapter, type, device, context);
  }
  static const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                             D3D_FEATURE_LEVEL_10_0};
  return D3D11CreateDevice(adapter, type, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels,
                           UINT(std::size(levels)), D3D11_SDK_VERSION, device, nullptr, context);
}

bool softwareAdapter(ID3D11Device* device) {
  ComPtr<IDXGIDevice> dxgi;
  ComPtr<IDXGIAdapter> adapter;
  DXGI_ADAPTER_DESC d;
  if (FAILED(device->QueryInterface(IID_PPV_ARGS(&dxgi))) || FAILED(dxgi->GetAdapter(&adapter)) ||
      FAILED(adapter->GetDesc(&d)))
    return false;
  return d.VendorId == 0x1414 && d.DeviceId == 0x8c;  // the Basic Render Driver
}

base::Result<std::shared_ptr<sharedDevice>> makeDevice(bool hardwareOnly) {
  auto dev = std::make_shared<d3dDevice>();
  HRESULT hr = E_FAIL;
  {
    ComPtr<IDXGIAdapter> adapter = pickAdapter(windowForAdapter.load());
    // An explicit adapter requires D3D_DRIVER_TYPE_UNKNOWN. With a null adapter, HARDWARE lets the
    // runtime pick.
    hr = createDevice(adapter.Get(), adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE,
                      &dev->Device, &dev->Context);
  }
  if (SUCCEEDED(hr)) {
    // Hardware creation can still land on the Basic Render Driver, so Software is read from the
    // adapter instead of assumed false.
    dev->Software = softwareAdapter(dev->Device.Get());
  } else if (!hardwareOnly) {
    hr = createDevice(nullptr, D3D_DRIVER_TYPE_WARP, &dev->Device, &dev->Context);
    dev->Software = true;
  }
  if (FAILED(hr) || !dev->Device || !dev->Context)
    return base::Fail("d3d11: cannot create a device: " + HResultText(hr));
  ComPtr<ID3D10Multithread> mt;
  // If the context lacks ID3D10Multithread, protection stays off but the device is still returned.
  if (SUCCEEDED(dev->Context.As(&mt))) mt->SetMultithreadProtected(TRUE);
  return dev;
}

deviceSlot& slot() {
  static deviceSlot s(makeDevice);
  return s;
}

}  // namespace

void SetDeviceSeam(DeviceSeam s) {
  std::lock_guard<std::mutex> lock(seamMutex());
  seam() = std::move(s);
}

const DeviceSeam& CurrentDeviceSeam() { return seam(); }

base::Result<std::shared_ptr<d3dDevice>> AcquireDevice(HWND window) {
  windowForAdapter.store(window);
  auto d = slot().Acquire();
  if (!d) return std::unexpected(d.error());
  return std::static_pointer_cast<d3dDevice>(*d);
}

void ReleaseDevice(const std::shared_ptr<d3dDevice>& d) { slot().Release(d); }

D3D11_TEXTURE2D_DESC TextureDesc(int w, int h, DXGI_FORMAT format, UINT bind) {
  D3D11_TEXTURE2D_DESC d{};
  // Zero or negative sizes clamp to 1, so w = 0 gives Width 1.
  d.Width = UINT(std::max(w, 1));
  d.Height = UINT(std::max(h, 1));
  d.MipLevels = 1;
  d.ArraySize = 1;
  d.Format = format;
  d.SampleDesc.Count = 1;
  d.Usage = D3D11_USAGE_DEFAULT;
  d.BindFlags = bind;
  return d;
}

std::string HResultText(HRESULT hr) {
  char buf[16];
  // For example, E_FAIL prints as 0x80004005, while S_OK prints as plain 0 because "#" adds no
  // prefix to zero.
  std::snprintf(buf, sizeof buf, "%#x", unsigned(hr));
  return buf;
}

}  // namespace weft::gpu
