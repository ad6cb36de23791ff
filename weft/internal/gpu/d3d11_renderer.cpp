#include "weft/internal/gpu/d3d11_renderer.h"

// windows.h first: dcomp.h needs its types.
#include <windows.h>

#include <dcomp.h>
#include <dwmapi.h>
#include <dxgi1_5.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/d3d11_frame.h"
#include "weft/internal/gpu/d3d11_frame_cost.h"
#include "weft/internal/gpu/present_pacing.h"
#include "weft/internal/raster/renderer.h"
#include "weft/internal/scene/differ.h"

namespace weft::gpu {
namespace {

std::atomic<HANDLE> latencySeam{nullptr};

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

// What the main thread shares with the background waits. The display wait
// waits on the swap chain's latency object; when it is signalled it either
// posts the held frame's present to the main thread or, with nothing held,
// records that a frame may start and runs the closure the host left. The
// composition wait (DwmFlush) runs that closure when the composition passed.
struct latencyRecord {
  std::mutex mu;
  bool ready = false;      // the object was signalled and not consumed
  bool waiting = false;    // a display wait is running
  bool holding = false;    // a held frame waits for the display
  bool composing = false;  // a composition wait is running
  bool stopped = false;    // the renderer was released: run and post nothing
  std::function<void()> wake;
  PostFn post;
  std::function<void()> presentHeld;  // posted to present the held frame
};

// The renderer as its posted closures reach it: cleared on release, which
// happens on the main thread where they run.
struct rendererRef {
  class d3dRenderer* r = nullptr;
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
  d3dRenderer() {
    differ_.Reach = 1;  // glyph bounds grown as the rasteriser's
    self_->r = this;
    record_->presentHeld = [self = self_] {
      if (self->r != nullptr) self->r->presentHeld();
    };
  }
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
    uncapped_ = uncapped();
    gdi_ = !dcomp_ && swapChainsHiddenOnChildWindows(hwnd_);
    if (!gdi_) cost_.Init(dev_->Device.Get());
    return {};
  }

  base::Status Render(const scene::Scene& s) override {
    if (heldError_) {
      // The held frame's present failed after Render had returned.
      return fail(*std::exchange(heldError_, std::nullopt));
    }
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
    cost_.Begin(dev_->Context.Get());
    auto drawn = drawer_.Draw(s, differ_.Bounds(), damage);
    cost_.End(dev_->Context.Get());
    if (!drawn) return fail(drawn.error());
    differ_.Remember(s);
    frames_++;
    // The frame texture now holds this frame: present it, or hold it until
    // the display has taken the previous one.
    switch (pacing_.Drawn(display(), damage, full)) {
      case presentStep::now:
        return presentFrame(damage, full);
      case presentStep::hold:
        if (waitToPresentHeld()) return {};
        // The display took the last frame meanwhile, or no wait could
        // start: present at once after all.
        if (auto held = pacing_.TakeHeld()) return presentFrame(held->rects, held->full);
        return {};
      case presentStep::merged:
        return {};
    }
    return {};
  }

  void Release() override {
    stopWait();
    pacing_.Release();
    self_->r = nullptr;
    heldError_.reset();
    cost_.Release();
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
  void SetPost(PostFn post) override {
    post_ = post;
    std::lock_guard<std::mutex> lock(record_->mu);
    record_->post = std::move(post);
  }
  void Invalidate() override { differ_.Invalidate(); }
  void TrimIdleImages() override { drawer_.TrimImages(kIdleImageFrames); }

  std::string FrameInfo() override {
    std::string s = dev_ && dev_->Software ? "Direct3D 11 (WARP)" : "Direct3D 11";
    if (gdi_) {
      s += ", copied to the window with GDI";
    } else {
      s += lastFull_ ? ", whole frame" : ", partial present";
      if (std::string p = pacing_.Describe(); !p.empty()) s += "; " + p;
    }
    s += "; " + drawer_.Summary();
    return s;
  }

  bool Paces() override { return latency_ != nullptr; }

  bool Ready(std::function<void()> wake) override {
    if (!latency_) return true;
    {
      std::lock_guard<std::mutex> lock(record_->mu);
      if (pacing_.Holding() || record_->composing) {
        // The held frame goes first, or the composition has not passed:
        // the frame runtime is woken after that.
        record_->wake = std::move(wake);
        return false;
      }
      // The display's signal was taken for a frame that has not been
      // presented yet (it drew nothing new).
      if (granted_) return true;
      if (record_->ready) {
        record_->ready = false;
        granted_ = true;
        return true;
      }
    }
    if (WaitForSingleObject(latency_, 0) == WAIT_OBJECT_0) {
      granted_ = true;
      return true;
    }
    std::lock_guard<std::mutex> lock(record_->mu);
    record_->wake = std::move(wake);
    if (!startDisplayWait()) {
      record_->wake = nullptr;
      return true;
    }
    return false;
  }

  // Posted by the display wait: the display can take the held frame.
  void presentHeld() {
    auto held = pacing_.TakeHeld();
    if (!held) return;
    base::Status st;
    if (!dev_ || dev_->Invalid.load()) {
      st = base::Fail("d3d11: the device was lost");
    } else {
      st = presentFrame(held->rects, held->full);
    }
    if (!st) {
      // Reported by the next Render; wake the frame runtime so that one
      // comes.
      heldError_ = st.error();
      wakeNow();
    }
  }

 private:
  base::Status fail(base::Error e) { return std::unexpected(std::move(e)); }

  base::Status swapChain(int w, int h) {
    if (swap_ && w == width_ && h == height_) return {};
    periodKnown_ = false;  // a new size may come with a new mode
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
    if (HANDLE seam = latencySeam.load()) {
      if (latency_) CloseHandle(latency_);
      latency_ = nullptr;
      DuplicateHandle(GetCurrentProcess(), seam, GetCurrentProcess(), &latency_, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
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

  // The display's state for the frame just drawn. Polling the latency object
  // consumes its signal, which the present that follows then uses.
  displayState display() {
    displayState d;
    d.canHold = latency_ != nullptr && post_ && !uncapped_;
    if (!d.canHold || pacing_.Holding()) return d;
    if (std::exchange(granted_, false)) return d;
    {
      std::lock_guard<std::mutex> lock(record_->mu);
      if (std::exchange(record_->ready, false)) return d;
    }
    d.previousOnScreen = WaitForSingleObject(latency_, 0) != WAIT_OBJECT_0;
    return d;
  }

  // Starts the display wait that presents the held frame. False when the
  // held frame should be presented now instead: a wait that ended since the
  // poll took the display's signal (which would not come again), or no wait
  // can start.
  bool waitToPresentHeld() {
    std::lock_guard<std::mutex> lock(record_->mu);
    if (std::exchange(record_->ready, false)) return false;
    record_->holding = true;
    if (startDisplayWait()) return true;
    record_->holding = false;
    return false;
  }

  // With record_->mu held: starts the display wait unless one runs. The
  // thread keeps the record alive and waits on its own duplicate of the
  // object, so Release never has to wait for it.
  bool startDisplayWait() {
    if (record_->waiting) return true;
    HANDLE h = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), latency_, GetCurrentProcess(), &h, SYNCHRONIZE, FALSE,
                         0))
      return false;
    record_->waiting = true;
    std::thread([rec = record_, h] {
      // A display that stays busy for a second (a hidden window) does not
      // keep the held frame or the runtime waiting longer.
      const DWORD r = WaitForSingleObject(h, 1000);
      CloseHandle(h);
      std::function<void()> run;
      {
        std::lock_guard<std::mutex> lock(rec->mu);
        rec->waiting = false;
        if (rec->stopped) return;
        if (rec->holding) {
          rec->holding = false;
          if (rec->post) run = [post = rec->post, present = rec->presentHeld] { post(present); };
        } else {
          rec->ready = r == WAIT_OBJECT_0;
          run = std::move(rec->wake);
        }
      }
      if (run) run();
    }).detach();
    return true;
  }

  // Copies the frame texture to the back buffer and presents `damage`
  // (the whole frame when `full`), then wakes the frame runtime by the
  // pacing's rule.
  base::Status presentFrame(std::span<const scene::IRect> damage, bool full) {
    granted_ = false;
    ComPtr<ID3D11Texture2D> back;
    HRESULT hr = swap_->GetBuffer(0, IID_PPV_ARGS(&back));
    if (FAILED(hr)) return fail(base::Error::New("d3d11: no back buffer: " + HResultText(hr)));
    dev_->Context->CopyResource(back.Get(), drawer_.Frame());
    hr = present(full ? std::span<const scene::IRect>{} : damage);
    if (FAILED(hr)) {
      if (lost(hr)) dev_->Invalid.store(true);
      timedOut_ = hr == DXGI_ERROR_DEVICE_HUNG;
      return fail(base::Error::New("d3d11: present failed: " + HResultText(hr)));
    }
    presents_++;
    lastFull_ = full;
    const frameTiming t{cost_.Available(), cost_.Latest(dev_->Context.Get()), refreshPeriod(),
                        uncapped_};
    if (pacing_.Presented(t) == wakeRule::afterComposition) {
      waitForComposition();
    } else {
      wakeNow();
    }
    return {};
  }

  // Runs the closure the host left, if any.
  void wakeNow() {
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> lock(record_->mu);
      wake = std::move(record_->wake);
    }
    if (wake) wake();
  }

  // Wakes the frame runtime once the composition passed. DwmFlush blocks
  // until then, so it runs on a thread of its own, never on the main one.
  void waitForComposition() {
    std::lock_guard<std::mutex> lock(record_->mu);
    if (record_->composing) return;  // the running wait wakes it
    record_->composing = true;
    std::thread([rec = record_] {
      DwmFlush();
      std::function<void()> wake;
      {
        std::lock_guard<std::mutex> lock(rec->mu);
        rec->composing = false;
        if (rec->stopped) return;
        wake = std::move(rec->wake);
      }
      if (wake) wake();
    }).detach();
  }

  // The refresh period of the window's monitor, read again when the window
  // moves to another monitor or the swap chain changes size.
  int64_t refreshPeriod() {
    HMONITOR m = MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST);
    if (m != periodMonitor_ || !periodKnown_) {
      periodMonitor_ = m;
      periodKnown_ = true;
      period_ = RefreshPeriod(hwnd_);
    }
    return period_;
  }

  HRESULT present(std::span<const scene::IRect> damage) {
    const UINT sync = tearing_ ? 0 : 1;
    const UINT flags = tearing_ ? DXGI_PRESENT_ALLOW_TEARING : 0;
    HRESULT hr;
    if (partial_ && !damage.empty() && presents_ > 0) {
      std::vector<RECT> rects;
      for (const scene::IRect& r : damage) rects.push_back(RECT{r.X0, r.Y0, r.X1, r.Y1});
      DXGI_PRESENT_PARAMETERS p{UINT(rects.size()), rects.data(), nullptr, nullptr};
      hr = swap_->Present1(sync, flags, &p);
    } else {
      hr = swap_->Present(sync, flags);
    }
    if (hr == DXGI_STATUS_OCCLUDED) hr = S_OK;
    if (const DeviceSeam& seam = CurrentDeviceSeam(); seam.Present) hr = seam.Present(hr);
    return hr;
  }

  void stopWait() {
    // Running waits end within their timeout (or the composition) and then
    // only touch the record.
    std::lock_guard<std::mutex> lock(record_->mu);
    record_->stopped = true;
    record_->holding = false;
    record_->wake = nullptr;
    record_->post = nullptr;
    if (latency_) {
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
  bool uncapped_ = false;
  bool timedOut_ = false;
  bool lastFull_ = true;
  bool granted_ = false;  // Ready consumed the display's signal for the next present
  int width_ = 0, height_ = 0;
  uint64_t frames_ = 0;    // frames drawn
  uint64_t presents_ = 0;  // frames presented through the swap chain
  presentPacing pacing_;
  frameCost cost_;
  std::optional<base::Error> heldError_;  // the held frame's present failed
  HMONITOR periodMonitor_ = nullptr;
  bool periodKnown_ = false;
  int64_t period_ = 0;
  frameDrawer drawer_;
  scene::Differ differ_;
  raster::CanvasRenderer canvases_;  // canvases are drawn by the rasteriser
  PostFn post_;
  HANDLE latency_ = nullptr;
  std::shared_ptr<latencyRecord> record_ = std::make_shared<latencyRecord>();
  std::shared_ptr<rendererRef> self_ = std::make_shared<rendererRef>();
};

}  // namespace

void SetLatencySeam(HANDLE latency) { latencySeam.store(latency); }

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
