// The GPU side of the window content host: making renderers, rendering with
// a retry on a fresh renderer, timed retries with back-off, logged
// degradation to software and recovery, occlusion and wide-gamut hints.
#include <algorithm>

#include "base/file.h"
#include "weft/ui/window_host.h"

namespace weft::ui {
namespace {

constexpr Duration kMaxBackoff = 30 * Second;
constexpr Duration kLongLived = 60 * Second;
constexpr Duration kWideHold = 2 * Second;

template <typename T>
T* as(gpu::gpuRenderer* r) {
  return dynamic_cast<T*>(r);
}

bool software(gpu::gpuRenderer* r) {
  auto* s = as<gpu::softwareRenderer>(r);
  return s != nullptr && s->Software();
}

bool gpuDisabledByEnvironment() { return base::Getenv("WEFT_GPU") == "0"; }

}  // namespace

void windowHost::decideGPU() {
  const Time t = env_.now();
  const bool due = retryAt_ != 0 && t >= retryAt_;
  if (!gpuTried_) {
    makeGPU();
  } else if (gpu_ && due && degraded_) {
    releaseGPU();
    makeGPU();
  } else if (!gpu_ && due) {
    makeGPU();
  }
}

void windowHost::makeGPU() {
  // 1.
  const bool triedBefore = gpuTried_;
  gpuTried_ = true;
  retryAt_ = 0;
  // 2.
  const platform::NativeSurface native = conn_->Surface->Native();
  if (gpuDisabledByEnvironment() || native.empty()) return;
  std::unique_ptr<gpu::gpuRenderer> made;
  // 3. A renderer kept across a renewal of the native surface.
  if (parked_) {
    auto* r = as<gpu::renewableRenderer>(parked_.get());
    if (auto st = r->Attach(native); st) {
      if (auto* inv = as<gpu::invalidatableRenderer>(parked_.get())) inv->Invalidate();
      made = std::move(parked_);
    } else {
      env_.log("weft: making the GPU renderer again: " + st.error().Message());
      releaseParked();
    }
  }
  // 4.
  if (!made) {
    gpu::Factory factory = env_.makeRenderer ? env_.makeRenderer : gpu::RegisteredFactory();
    if (!factory) return;
    auto r = factory(native);
    // 5.
    if (!r) {
      env_.log("weft: drawing without the GPU: " + r.error().Message());
      if (triedBefore) retryLater();
      return;
    }
    made = std::move(*r);
  }
  const bool soft = software(made.get());
  if (!triedBefore) {
    // 6.
    onGPU_ = !soft;
  } else if (onGPU_ && soft) {
    // 7. Hardware was lost to a software device: keep drawing, look again later.
    if (!degraded_) env_.log("weft: drawing in software until the GPU is back");
    degraded_ = true;
    retryLater();
  } else if (!soft) {
    if (degraded_) env_.log("weft: drawing with the GPU again");
    degraded_ = false;
  }
  // 8.
  gpu_ = std::move(made);
  gpuSince_ = env_.now();
  wide_ = false;
  tellOccluded();
  if (conn_->Post) {
    if (auto* p = as<gpu::postingRenderer>(gpu_.get())) p->SetPost(conn_->Post);
  }
}

bool windowHost::render(const scene::Scene& s) {
  if (!gpu_) return false;
  for (int attempt = 0;; ++attempt) {
    auto st = gpu_->Render(s);
    if (st) return true;
    env_.log("weft: drawing without the GPU: " + st.error().Message());
    const bool timedOut = [&] {
      auto* t = as<gpu::timeoutRenderer>(gpu_.get());
      return t != nullptr && t->TimedOut();
    }();
    const bool longLived = env_.now() - gpuSince_ > kLongLived;
    releaseGPU();
    if (longLived) backoff_ = 0;
    if (timedOut || attempt > 0) break;
    // The first failure of this frame: one more try on a fresh renderer.
    makeGPU();
    if (!gpu_) {
      // Making it failed and planned its own retry (or the GPU is off).
      if (retryAt_ == 0) retryLater();
      return false;
    }
  }
  retryLater();
  return false;
}

void windowHost::retryLater() {
  backoff_ = std::clamp<Duration>(backoff_ * 2, Second, kMaxBackoff);
  retryAt_ = env_.now() + backoff_;
}

void windowHost::releaseGPU() {
  if (!gpu_) return;
  gpu_->Release();
  gpu_.reset();
}

void windowHost::releaseParked() {
  if (!parked_) return;
  parked_->Release();
  parked_.reset();
}

void windowHost::tellOccluded() {
  auto* o = as<gpu::occludedRenderer>(gpu_.get());
  if (o == nullptr) return;
  auto* s = dynamic_cast<platform::OccludableSurface*>(conn_->Surface);
  o->SetOccluded(shown_ && s != nullptr && s->Occluded());
}

void windowHost::useWide(const scene::Scene& s) {
  auto* w = as<gpu::wideRenderer>(gpu_.get());
  if (w == nullptr) return;
  const Time t = env_.now();
  if (!s.Wide.empty()) wideUntil_ = t + kWideHold;
  auto* ws = dynamic_cast<platform::WideGamutSurface*>(conn_->Surface);
  const bool want = t < wideUntil_ && ws != nullptr && ws->WideGamut();
  if (want != wide_) wide_ = w->SetWide(want);
}

bool windowHost::gpuAnswer() { return gpu_ != nullptr && !software(gpu_.get()); }

}  // namespace weft::ui
