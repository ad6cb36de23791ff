/*
 * Implements the composition system on DirectComposition and the shared Direct3D device lease.
 * create looks up DCompositionCreateDevice lazily, wraps a DXGI view of a leased Direct3D device
 * in a DirectComposition device, and starts a thread that posts the device's id to the application
 * window on removal. surfaceCompositor builds a target, visual and surface on first use, then
 * copies each frame's rows into the surface and commits. composeRows ties this to composition: it
 * asks for a device, and it hands any present error to lose so every client starts over.
 */
#include "weft/internal/win32/composition_windows.h"

#include <d3d11_4.h>

#include <algorithm>
#include <cstdio>

#include "weft/internal/win32/backend_windows.h"

namespace weft::win32 {
namespace {

using createDeviceFn = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);

createDeviceFn createDeviceEntry() {
  // The function-local static resolves the entry once per process. A missing library or export is
  // cached as null, and every create then fails with the same message.
  static const createDeviceFn fn = [] {
    HMODULE m = SystemLibrary(L"dcomp.dll");
    return m ? reinterpret_cast<createDeviceFn>(
                   reinterpret_cast<void*>(GetProcAddress(m, "DCompositionCreateDevice")))
             : nullptr;
  }();
  return fn;
}

base::Error hresultError(const char* op, HRESULT hr) {
  return base::Error::New(std::string(op) + ": " + gpu::HResultText(hr));
}

}  // namespace

// ---------------------------------------------------------------------------
// Device

dcompDevice::~dcompDevice() {
  if (watcher_.joinable()) {
    // The stop event wakes the watcher so that the join returns. This must happen before the
    // events are closed below, since the thread waits on them.
    SetEvent(stop_);
    watcher_.join();
  }
  if (device4_) {
    ComPtr<ID3D11Device4> d4;
    // device4_ is only set when registration succeeded, so only a registered device is
    // unregistered.
    if (SUCCEEDED(device4_.As(&d4))) d4->UnregisterDeviceRemoved(cookie_);
  }
  if (removedEvent_) CloseHandle(removedEvent_);
  if (stop_) CloseHandle(stop_);
  dcomp_.Reset();
  // The lease is released last, after the DirectComposition device built on it has been reset.
  if (lease_) gpu::ReleaseDevice(lease_);
}

// Any removed reason other than S_OK counts as removed.
bool dcompDevice::removed() { return lease_->Device->GetDeviceRemovedReason() != S_OK; }

void dcompDevice::watch(HWND app, uint64_t id) {
  ComPtr<ID3D11Device4> d4;
  if (FAILED(lease_->Device.As(&d4))) return;
  // The removal event resets itself after the wait. The stop event is manual-reset, so it stays
  // signalled.
  removedEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // On any failure here no thread starts and device4_ stays empty, so the destructor neither joins
  // nor unregisters. It still closes whichever handles were made.
  if (!removedEvent_ || !stop_ || FAILED(d4->RegisterDeviceRemovedEvent(removedEvent_, &cookie_))) {
    return;
  }
  device4_ = d4;
  // The thread owns nothing: the device outlives it (its destructor joins).
  watcher_ = std::thread([app, id, removed = removedEvent_, stop = stop_] {
    const HANDLE handles[] = {removed, stop};
    // Only the removal event, the first handle, causes a post. A signalled stop ends the thread
    // silently.
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) {
      PostMessageW(app, kMsgCompositionRemoved, static_cast<WPARAM>(id), 0);
    }
  });
}

// ---------------------------------------------------------------------------
// System

base::Result<std::unique_ptr<compositionDevice>> dcompSystem::create(uint64_t id) {
  createDeviceFn createDevice = createDeviceEntry();
  if (!createDevice) return base::Fail("dcomp.dll has no DCompositionCreateDevice");
  auto lease = gpu::AcquireDevice(nullptr);
  if (!lease) return std::unexpected(lease.error());
  std::unique_ptr<dcompDevice> d(new dcompDevice);
  // Any early return below destroys d, and its destructor then releases the lease.
  d->lease_ = *lease;  // released by the device from here on
  ComPtr<IDXGIDevice> dxgi;
  HRESULT hr = d->lease_->Device.As(&dxgi);
  if (FAILED(hr)) return std::unexpected(hresultError("IDXGIDevice", hr));
  hr = createDevice(dxgi.Get(), IID_PPV_ARGS(&d->dcomp_));
  if (FAILED(hr)) return std::unexpected(hresultError("DCompositionCreateDevice", hr));
  // The watch starts only after creation has succeeded, so a failed create never starts a thread.
  d->watch(backend_->AppWindow(), id);
  return std::unique_ptr<compositionDevice>(std::move(d));
}

void dcompSystem::setTimer(int64_t delayMs) {
  // Whole milliseconds already; USER_TIMER_MINIMUM stands in for 0.
  SetTimer(backend_->AppWindow(), kRecomposeTimer,
           static_cast<UINT>(std::clamp<int64_t>(delayMs, USER_TIMER_MINIMUM, 60000)), nullptr);
}

void dcompSystem::killTimer() { KillTimer(backend_->AppWindow(), kRecomposeTimer); }

void dcompSystem::log(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// ---------------------------------------------------------------------------
// A surface's compositor

base::Status surfaceCompositor::Present(dcompDevice& device, HWND hwnd,
                                        std::span<const uint8_t> pixels, int stride, int width,
                                        int height) {
  IDCompositionDevice* dc = device.Device();
  HRESULT hr = S_OK;
  if (!target_) {
    // The target, its visual and the root link are made on the first present to this compositor.
    hr = dc->CreateTargetForHwnd(hwnd, TRUE, &target_);
    if (FAILED(hr)) return base::Fail(hresultError("CreateTargetForHwnd", hr));
    hr = dc->CreateVisual(&visual_);
    if (SUCCEEDED(hr)) hr = target_->SetRoot(visual_.Get());
    if (FAILED(hr)) return base::Fail(hresultError("CreateVisual", hr));
  }
  // A size change replaces the surface. A 300x200 frame after a 320x200 one makes a new 300x200
  // surface and sets it as the visual's content.
  if (!surface_ || width != width_ || height != height_) {
    surface_.Reset();
    hr = dc->CreateSurface(static_cast<UINT>(width), static_cast<UINT>(height),
                           DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_ALPHA_MODE_PREMULTIPLIED, &surface_);
    if (SUCCEEDED(hr)) hr = visual_->SetContent(surface_.Get());
    if (FAILED(hr)) return base::Fail(hresultError("CreateSurface", hr));
    width_ = width;
    height_ = height;
  }
  // The surface hands out a texture (perhaps a part of a larger one) and the
  // offset at which the whole update rectangle lies.
  ComPtr<ID3D11Texture2D> texture;
  POINT at{};
  hr = surface_->BeginDraw(nullptr, IID_PPV_ARGS(&texture), &at);
  if (FAILED(hr)) return base::Fail(hresultError("BeginDraw", hr));
  // The box starts at the offset BeginDraw returned. With at = (16, 32) and a 300x200 frame, it
  // covers x 16..316 and y 32..232 of the texture.
  const D3D11_BOX box{static_cast<UINT>(at.x),         static_cast<UINT>(at.y),          0,
                      static_cast<UINT>(at.x + width), static_cast<UINT>(at.y + height), 1};
  // Rows are read stride bytes apart from pixels. The depth pitch is 0 because the box is one
  // slice deep.
  device.Context()->UpdateSubresource(texture.Get(), 0, &box, pixels.data(),
                                      static_cast<UINT>(stride), 0);
  hr = surface_->EndDraw();
  // Commit runs only after EndDraw succeeds, and a failure of either is reported under the name
  // Commit.
  if (SUCCEEDED(hr)) hr = dc->Commit();
  if (FAILED(hr)) return base::Fail(hresultError("Commit", hr));
  return {};
}

bool composeRows(composition& comp, compositionClient* client,
                 std::unique_ptr<surfaceCompositor>& compositor, HWND hwnd,
                 std::span<const uint8_t> pixels, int stride, int width, int height) {
  compositionDevice* device = comp.device(client);
  // Without a device, device() has already flagged a joined client so that recompose redraws it
  // later.
  if (!device) return false;
  if (!compositor) compositor = std::make_unique<surfaceCompositor>();
  // The backend's composition makes only DirectComposition devices.
  auto shown =
      compositor->Present(*static_cast<dcompDevice*>(device), hwnd, pixels, stride, width, height);
  if (!shown) {
    // lose calls freeCompositor on each joined client, frees the device and arms the retry timer.
    comp.lose(shown.error());
    return false;
  }
  return true;
}

}  // namespace weft::win32
