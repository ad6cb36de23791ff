#include "weft/internal/gpu/d3d11_renderer.h"

// windows.h first: dcomp.h needs its types.
#include <windows.h>

#include <dcomp.h>
#include <dwmapi.h>
#include <dxgi1_5.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "base/file.h"
#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/d3d11_frame.h"
#include "weft/internal/raster/renderer.h"
#include "weft/internal/scene/differ.h"

namespace weft::gpu {
namespace {

// Images no frame drew for this many frames are dropped on idle.
constexpr uint64_t kIdleImageFrames = 120;

bool uncapped() {
  const std::string v = base::Getenv("WEFT_UNCAPPED");
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

// Wine shows nothing that a swap chain presents on a child window (the
// window surfaces of this framework are children of their top-level
// window); there the drawn frame is read back and copied with GDI.
bool swapChainsHiddenOnChildWindows(HWND hwnd) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return wine && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0;
}

bool lost(HRESULT hr) {
  return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET ||
         hr == DXGI_ERROR_DEVICE_HUNG || hr == DXGI_ERROR_DRIVER_INTERNAL_ERROR;
}

// The frame-latency wait: the background thread waits on the swap chain's
// object, records that a frame may start and runs the closure the main
// thread left.
struct latencyRecord {
  std::mutex mu;
  bool ready = false;    // the object was signalled and not consumed
  bool waiting = false;  // a wait thread is running
  std::function<void()> wake;
};

class d3dRenderer final : public gpuRenderer,
                          public softwareRenderer,
                          public timeoutRenderer,
                          public postingRenderer,
                          public invalidatableRenderer,
                          public idleTrimmingRenderer,
                          public frameInfoRenderer,
                          public displayWaiter {
 public:
  d3dRenderer() { differ_.Reach = 1; }  // glyph bounds grown as the rasteriser's
  ~d3dRenderer() override { Release(); }

  base::Status Init(const platform::NativeSurface& native) {
    hwnd_ = static_cast<HWND>(native.Window);
    auto dev = AcquireDevice(hwnd_);
    if (!dev) return std::unexpected(dev.error());
    dev_ = *dev;
    if (auto st = drawer_.Init(dev_); !st) return st;
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    HRESULT hr = dev_->Device.As(&dxgi);
    if (SUCCEEDED(hr)) hr = dxgi->GetAdapter(&adapter);
    if (SUCCEEDED(hr)) hr = adapter->GetParent(IID_PPV_ARGS(&factory_));
    if (FAILED(hr)) return base::Fail("d3d11: cannot create the swap chain: " + HResultText(hr));
    if (native.NoRedirection) {
      using createFn = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);
      HMODULE m = LoadLibraryExW(L"dcomp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      auto create = m ? reinterpret_cast<createFn>(
                            reinterpret_cast<void*>(GetProcAddress(m, "DCompositionCreateDevice")))
                      : nullptr;
      hr = create ? create(dxgi.Get(), IID_PPV_ARGS(&dcomp_)) : E_NOTIMPL;
      if (SUCCEEDED(hr)) hr = dcomp_->CreateTargetForHwnd(hwnd_, TRUE, &target_);
      if (SUCCEEDED(hr)) hr = dcomp_->CreateVisual(&visual_);
      if (FAILED(hr))
        return std::unexpected(
            base::Wrap("d3d11: no DirectComposition: ", base::Error::New(HResultText(hr))));
    }
    ComPtr<IDXGIFactory5> f5;
    BOOL tearing = FALSE;
    if (SUCCEEDED(factory_.As(&f5)) &&
        SUCCEEDED(
            f5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &tearing, sizeof tearing)))
      tearing_ = tearing && uncapped();
    partial_ = base::Getenv("WEFT_PARTIAL") != "0";
    gdi_ = !dcomp_ && swapChainsHiddenOnChildWindows(hwnd_);
    return {};
  }

  base::Status Render(const scene::Scene& s) override {
    timedOut_ = false;
    if (!dev_) return base::Fail("d3d11: the renderer was released");
    if (dev_->Invalid.load()) return base::Fail("d3d11: the device was lost");
    const int w = int(std::clamp<int64_t>(s.Width, 0, 16384));
    const int h = int(std::clamp<int64_t>(s.Height, 0, 16384));
    if (w <= 0 || h <= 0) return {};
    canvases_.Render(s);
    const scene::Differ::Result r = differ_.Diff(s);
    bool full = !r.ok || w != width_ || h != height_;
    std::vector<scene::IRect> damage(r.damage.begin(), r.damage.end());
    if (!full) damage = differ_.AddBackdrops(s, std::move(damage));
    int64_t area = 0;
    for (const scene::IRect& d : damage) area += d.Area();
    if (area * 2 >= int64_t(w) * h) full = true;
    if (full) damage.assign(1, scene::IRect{0, 0, w, h});
    if (damage.empty()) {
      differ_.Remember(s);
      return {};  // nothing changed: present nothing
    }
    if (gdi_) {
      width_ = w, height_ = h;
      if (auto st = drawer_.Draw(s, differ_.Bounds(), damage); !st) return fail(st.error());
      if (auto st = copyWithGDI(); !st) return fail(st.error());
      differ_.Remember(s);
      frames_++;
      lastFull_ = full;
      return {};
    }
    if (auto st = swapChain(w, h); !st) return fail(st.error());
    if (auto st = drawer_.Draw(s, differ_.Bounds(), damage); !st) return fail(st.error());
    ComPtr<ID3D11Texture2D> back;
    HRESULT hr = swap_->GetBuffer(0, IID_PPV_ARGS(&back));
    if (FAILED(hr)) return fail(base::Error::New("d3d11: no back buffer: " + HResultText(hr)));
    dev_->Context->CopyResource(back.Get(), drawer_.Frame());
    hr = present(full ? std::span<const scene::IRect>{} : std::span<const scene::IRect>(damage));
    if (FAILED(hr)) {
      if (lost(hr)) dev_->Invalid.store(true);
      timedOut_ = hr == DXGI_ERROR_DEVICE_HUNG;
      return fail(base::Error::New("d3d11: present failed: " + HResultText(hr)));
    }
    differ_.Remember(s);
    frames_++;
    lastFull_ = full;
    return {};
  }

  void Release() override {
    stopWait();
    // The target goes with the renderer even when no swap chain was made:
    // a window has one composition target, which frames drawn in memory
    // need next.
    swap_.Reset();
    visual_.Reset();
    target_.Reset();
    dcomp_.Reset();
    drawer_.Release();
    differ_.Release();
    canvases_.Release();
    if (dev_) {
      ReleaseDevice(dev_);
      dev_.reset();
    }
    factory_.Reset();
  }

  bool Software() override { return dev_ && dev_->Software; }
  bool TimedOut() override { return timedOut_; }
  void SetPost(PostFn post) override { post_ = std::move(post); }
  void Invalidate() override { differ_.Invalidate(); }
  void TrimIdleImages() override { drawer_.TrimImages(kIdleImageFrames); }

  std::string FrameInfo() override {
    std::string s = dev_ && dev_->Software ? "Direct3D 11 (WARP)" : "Direct3D 11";
    if (gdi_) {
      s += ", copied to the window with GDI";
    } else {
      s += lastFull_ ? ", whole frame" : ", partial present";
    }
    s += "; " + drawer_.Summary();
    return s;
  }

  bool Paces() override { return latency_ != nullptr; }

  bool Ready(std::function<void()> wake) override {
    if (!latency_) return true;
    {
      std::lock_guard<std::mutex> lock(record_->mu);
      if (record_->ready) {
        record_->ready = false;
        return true;
      }
    }
    if (WaitForSingleObject(latency_, 0) == WAIT_OBJECT_0) return true;
    std::lock_guard<std::mutex> lock(record_->mu);
    record_->wake = std::move(wake);
    if (!record_->waiting) {
      record_->waiting = true;
      // The thread keeps the record alive and waits on its own duplicate of
      // the object, so Release never has to wait for it.
      HANDLE h = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), latency_, GetCurrentProcess(), &h, SYNCHRONIZE,
                           FALSE, 0)) {
        record_->waiting = false;
        return true;
      }
      std::thread([rec = record_, h] {
        const DWORD r = WaitForSingleObject(h, 1000);
        CloseHandle(h);
        std::function<void()> wake;
        {
          std::lock_guard<std::mutex> lock(rec->mu);
          rec->ready = r == WAIT_OBJECT_0;
          rec->waiting = false;
          wake = std::move(rec->wake);
        }
        if (wake) wake();
      }).detach();
    }
    return false;
  }

 private:
  base::Status fail(base::Error e) { return std::unexpected(std::move(e)); }

  base::Status swapChain(int w, int h) {
    if (swap_ && w == width_ && h == height_) return {};
    if (swap_) {
      dev_->Context->ClearState();
      const HRESULT hr = swap_->ResizeBuffers(0, UINT(w), UINT(h), DXGI_FORMAT_UNKNOWN, flags_);
      if (FAILED(hr)) {
        if (lost(hr)) dev_->Invalid.store(true);
        return base::Fail("d3d11: cannot resize the swap chain: " + HResultText(hr));
      }
      width_ = w;
      height_ = h;
      return {};
    }
    DXGI_SWAP_CHAIN_DESC1 d{};
    d.Width = UINT(w);
    d.Height = UINT(h);
    d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    d.SampleDesc.Count = 1;
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 2;
    d.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    d.AlphaMode = dcomp_ ? DXGI_ALPHA_MODE_PREMULTIPLIED : DXGI_ALPHA_MODE_IGNORE;
    flags_ = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT |
             (tearing_ ? DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING : 0);
    d.Flags = flags_;
    auto create = [&] {
      if (dcomp_)
        return factory_->CreateSwapChainForComposition(dev_->Device.Get(), &d, nullptr, &swap_);
      return factory_->CreateSwapChainForHwnd(dev_->Device.Get(), hwnd_, &d, nullptr, nullptr,
                                              &swap_);
    };
    HRESULT hr = create();
    if (FAILED(hr) && flags_ != 0) {
      // Older systems know neither the waitable object nor tearing.
      flags_ = 0;
      tearing_ = false;
      d.Flags = 0;
      hr = create();
    }
    if (FAILED(hr)) return base::Fail("d3d11: cannot create the swap chain: " + HResultText(hr));
    if (dcomp_) {
      hr = visual_->SetContent(swap_.Get());
      if (SUCCEEDED(hr)) hr = target_->SetRoot(visual_.Get());
      if (SUCCEEDED(hr)) hr = dcomp_->Commit();
      if (FAILED(hr))
        return std::unexpected(
            base::Wrap("d3d11: no DirectComposition: ", base::Error::New(HResultText(hr))));
    } else {
      factory_->MakeWindowAssociation(hwnd_, DXGI_MWA_NO_ALT_ENTER);
    }
    ComPtr<IDXGISwapChain2> s2;
    if ((flags_ & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) && SUCCEEDED(swap_.As(&s2))) {
      s2->SetMaximumFrameLatency(1);
      latency_ = s2->GetFrameLatencyWaitableObject();
    }
    width_ = w;
    height_ = h;
    return {};
  }

  // The drawn frame, read back and copied to the window.
  base::Status copyWithGDI() {
    auto px = drawer_.Read();
    if (!px) return std::unexpected(px.error());
    const int w = drawer_.Width(), h = drawer_.Height();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    bmi.bmiHeader.biHeight = -h;  // top-down rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd_);
    if (!dc) return base::Fail("d3d11: present failed: no window DC");
    SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), px->data(), &bmi,
                      DIB_RGB_COLORS);
    ReleaseDC(hwnd_, dc);
    HRESULT hr = S_OK;
    if (const DeviceSeam& seam = CurrentDeviceSeam(); seam.Present) hr = seam.Present(hr);
    if (FAILED(hr)) {
      if (lost(hr)) dev_->Invalid.store(true);
      return base::Fail("d3d11: present failed: " + HResultText(hr));
    }
    return {};
  }

  HRESULT present(std::span<const scene::IRect> damage) {
    const UINT sync = tearing_ ? 0 : 1;
    const UINT flags = tearing_ ? DXGI_PRESENT_ALLOW_TEARING : 0;
    HRESULT hr;
    if (partial_ && !damage.empty() && frames_ > 0) {
      std::vector<RECT> rects;
      for (const scene::IRect& r : damage) rects.push_back(RECT{r.X0, r.Y0, r.X1, r.Y1});
      DXGI_PRESENT_PARAMETERS p{UINT(rects.size()), rects.data(), nullptr, nullptr};
      hr = swap_->Present1(sync, flags, &p);
    } else {
      hr = swap_->Present(sync, flags);
    }
    if (hr == DXGI_STATUS_OCCLUDED) hr = S_OK;
    if (const DeviceSeam& seam = CurrentDeviceSeam(); seam.Present) hr = seam.Present(hr);
    if (SUCCEEDED(hr) && dcomp_) DwmFlush();
    return hr;
  }

  void stopWait() {
    if (latency_) {
      // A running wait ends within its timeout and only touches the record.
      std::lock_guard<std::mutex> lock(record_->mu);
      record_->wake = nullptr;
      CloseHandle(latency_);
      latency_ = nullptr;
    }
  }

  HWND hwnd_ = nullptr;
  std::shared_ptr<d3dDevice> dev_;
  ComPtr<IDXGIFactory2> factory_;
  ComPtr<IDXGISwapChain1> swap_;
  ComPtr<IDCompositionDevice> dcomp_;
  ComPtr<IDCompositionTarget> target_;
  ComPtr<IDCompositionVisual> visual_;
  UINT flags_ = 0;
  bool tearing_ = false;
  bool partial_ = true;
  bool gdi_ = false;  // frames are copied with GDI (see swapChainsHiddenOnChildWindows)
  bool timedOut_ = false;
  bool lastFull_ = true;
  int width_ = 0, height_ = 0;
  uint64_t frames_ = 0;
  frameDrawer drawer_;
  scene::Differ differ_;
  raster::CanvasRenderer canvases_;  // canvases are drawn by the rasteriser
  PostFn post_;
  HANDLE latency_ = nullptr;
  std::shared_ptr<latencyRecord> record_ = std::make_shared<latencyRecord>();
};

}  // namespace

base::Result<std::unique_ptr<gpuRenderer>> NewD3D11Renderer(const platform::NativeSurface& native) {
  if (native.empty()) return base::Fail("d3d11: no window");
  auto r = std::make_unique<d3dRenderer>();
  if (auto st = r->Init(native); !st) {
    r->Release();
    return std::unexpected(st.error());
  }
  return std::unique_ptr<gpuRenderer>(std::move(r));
}

}  // namespace weft::gpu
