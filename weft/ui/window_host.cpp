/*
 * Connects one window's Conn to the UI runtime that draws it. attach creates the runtime and fills
 * the Conn's closures; event handles surface renewal, loss, resize and visibility itself and
 * passes other events, frames included, to the runtime. present keeps a copy of each scene and
 * draws it on the GPU renderer when render succeeds, otherwise in memory, then paces the next
 * frame to the display. Paced frames may wait on a display waiter and are then replayed at the
 * time they were first deferred. Timers and posted closures hold the host weakly and check
 * detached_ or exit early, and after two seconds without a present, idle releases memory.
 */
#include "weft/ui/window_host.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/conn.h"
#include "weft/internal/text/platform_engine.h"
#include "weft/internal/text/system.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/refresh_waiter.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {
namespace {

using platform::SurfaceEventKind;

// Quiet time after the last present before idle releases caches; also the delay armIdle gets after
// each present.
constexpr Duration kIdleAfter = 2 * Second;

template <typename T, typename From>
T* as(From* p) {
  // Optional capabilities of surfaces and renderers are found by dynamic_cast; null means the
  // capability is absent, and a null input (gpu_ empty) also yields null.
  return dynamic_cast<T*>(p);
}

// The text system's spelling of the window's font-rendering settings.
text::FontRendering textRendering(const platform::FontRendering& r) {
  return text::FontRendering{r.Antialias, r.PixelGeometry, r.Hinting};
}

// The process's text system measures with the stub engine until the first
// window attaches; from then on it uses the platform's engine (DirectWrite on
// Windows) and reads the fonts again whenever fonts are installed or removed.
// A host given a text system of its own (tests) leaves it alone.
void startProcessText(text::System* sys) {
  // Only the process-wide default system is started; call_once makes Start and the font-change
  // hook happen once however many windows attach.
  if (sys != &text::System::Default()) return;
  static std::once_flag once;
  std::call_once(once, [sys] {
    sys->Start(text::NewPlatformEngine());
    appInternals::onFontsChanged([sys] { sys->FontsChanged(); });
  });
}

}  // namespace

windowHost::windowHost(std::shared_ptr<Conn> conn, hostEnv env)
    : conn_(std::move(conn)),
      env_(std::move(env)),
      text_(env_.text != nullptr ? env_.text : &text::System::Default()),
      measurer_(*text_) {
  idleTimer_ = env_.newTimer();
  afterT_ = env_.newTimer();
  repaintT_ = env_.newTimer();
}

windowHost::~windowHost() {
  // Detaching here stops timers and releases renderers even when Conn.Detach was never called.
  if (!detached_) detach();
}

void windowHost::attach(engine::ViewFunc view) {
  startProcessText(text_);

  // 1. The runtime, painting into a scene each frame.
  rt_ = std::make_unique<engine>(std::move(view), this);
  attachPainter(*rt_, *text_);

  // 2. The content side of the Conn. The closures hold the host weakly: the
  // Content owns it, and the Conn outlives neither.
  std::weak_ptr<windowHost> weak = weakSelf();
  // Wraps a handler so it runs only while the host is alive and attached; otherwise it returns a
  // value-initialised result, false for Event and nothing for void handlers.
  auto with = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto h = weak.lock(); h && !h->detached_) return fn(*h, args...);
      using R = decltype(fn(std::declval<windowHost&>(), args...));
      return R();
    };
  };
  Conn& c = *conn_;
  c.Event = with([](windowHost& h, platform::SurfaceEvent& ev) { return h.event(ev); });
  c.ThemeChanged = with([](windowHost& h) {
    if (h.conn_->UIFont) h.text_->SetUIFamily(h.conn_->UIFont());
    if (h.conn_->FontRendering) h.text_->SetFontRendering(textRendering(h.conn_->FontRendering()));
    h.rt_->themeKnown = false;
    h.rt_->repaintAt = h.rt_->repaintDue = 0;
    h.rt_->requestFrame();
  });
  c.TitleBarChanged = with([](windowHost& h) { h.rt_->requestFrame(); });
  c.ActiveChanged = with([](windowHost& h) { h.rt_->requestFrame(); });
  c.Changed = with([](windowHost& h) { h.rt_->invalidateEvent(); });
  c.LocaleChanged = with([](windowHost& h) {
    h.text_->SetLanguage(h.conn_->Locale ? h.conn_->Locale() : std::string());
    h.rt_->repaintAt = h.rt_->repaintDue = 0;
    h.rt_->requestFrame();
  });
  // Not wrapped by with: capture itself returns an empty frame once detached, and a gone host also
  // yields an empty frame.
  c.Capture = [weak]() -> CapturedFrame {
    auto h = weak.lock();
    return h ? h->capture() : CapturedFrame{};
  };
  c.Detach = with([](windowHost& h) { h.detach(); });

  // 3. Fonts and language. Installed fonts that change make every text
  // measure and draw again.
  if (c.UIFont) text_->SetUIFamily(c.UIFont());
  if (c.FontRendering) text_->SetFontRendering(textRendering(c.FontRendering()));
  text_->SetLanguage(c.Locale ? c.Locale() : std::string());
  // The returned stopper is kept so detach can end the watch exactly once.
  stopFonts_ = text_->WatchFonts(with([](windowHost& h) {
    h.rt_->repaintAt = h.rt_->repaintDue = 0;
    h.rt_->requestFrame();
  }));

  // 4. Warm the text system up off the main thread (font collections load
  // on first use).
  if (env_.spawn) {
    text::System* sys = text_;
    // The task captures only the text system pointer, not the host.
    env_.spawn([sys] {
      text::Params p;
      p.Text = "Ag 中文";
      p.Style.Size = kDefaultFontSize;
      sys->Preload(p);
    });
  }

  // 5. The first frame.
  frameAsked_ = true;
  // frameAsked_ is set first so a capture before the first frame knows a frame is pending.
  c.Surface->RequestFrame();
}

// ---- surface events ----

bool windowHost::event(platform::SurfaceEvent& ev) {
  if (detached_) return false;
  switch (ev.Kind) {
    case SurfaceEventKind::kSurfaceRenewed:
      renewed();
      return false;
    case SurfaceEventKind::kSurfaceLost:
      lost();
      return false;
    case SurfaceEventKind::kResize:
      // A resize invalidates the GPU renderer and then still goes on to the runtime through
      // forward.
      if (auto* r = as<gpu::invalidatableRenderer>(gpu_.get())) r->Invalidate();
      break;
    case SurfaceEventKind::kShown:
    case SurfaceEventKind::kHidden:
      tellOccluded();
      break;
    case SurfaceEventKind::kFrame:
      // Renewal and loss above are consumed here and never reach the runtime; frames go through
      // frameEvent for pacing.
      return frameEvent(ev);
    default:
      break;
  }
  // Kinds 32 and 34-37 belong to web views and the inspector, neither of
  // which this host carries.
  const auto k = static_cast<int>(ev.Kind);
  if (k == 32 || (k >= 34 && k <= 37)) return false;
  return forward(ev);
}

bool windowHost::frameEvent(platform::SurfaceEvent& ev) {
  // A deferred paced frame reports itself handled without running; displayReady later triggers the
  // real one.
  if (ev.Paced && deferForDisplay()) return true;
  waiting_ = false;
  waitingOn_ = nullptr;
  frameAsked_ = false;
  unshown_ = false;
  // replayAt_ is non-zero only after a deferred wait, so a replayed frame runs at the deferral
  // time and any other frame leaves frameTime_ at 0, making now() read the clock.
  frameTime_ = replayAt_;
  replayAt_ = 0;
  // framing_ is true only while the runtime handles this frame, which is what lets presentScene
  // draw.
  framing_ = true;
  const bool handled = forward(ev);
  framing_ = false;
  frameTime_ = 0;
  return handled;
}

bool windowHost::forward(platform::SurfaceEvent& ev) { return rt_->event(ev); }

void windowHost::renewed() {
  if (gpu_) {
    // A renewable renderer is detached and parked instead of destroyed, after releasing any
    // earlier parked one; other renderers are released outright.
    if (auto* r = as<gpu::renewableRenderer>(gpu_.get())) {
      r->Detach();
      releaseParked();
      parked_ = std::move(gpu_);
    } else {
      releaseGPU();
    }
  }
  gpu_.reset();
  // Clearing gpuTried_ and retryAt_ lets decideGPU try a renderer again at the next frame;
  // renewed_ makes markShown send the first-frame notice again.
  gpuTried_ = false;
  retryAt_ = 0;
  renewed_ = true;
  requestFrame();
}

void windowHost::lost() {
  releaseGPU();
  releaseParked();
  requestFrame();
}

// Paced frames wait for the display when something can tell when it is
// ready: the GPU renderer's own waiter, else the refresh waiter after CPU
// presents.
gpu::displayWaiter* windowHost::rendererWaiter() {
  gpu::displayWaiter* w = as<gpu::displayWaiter>(gpu_.get());
  // A waiter that does not pace counts as none, so deferForDisplay falls back to the refresh
  // waiter.
  return w != nullptr && w->Paces() ? w : nullptr;
}

bool windowHost::deferForDisplay() {
  gpu::displayWaiter* w = rendererWaiter();
  if (w == nullptr) w = refresh_.get();
  auto* paced = as<platform::PacedSurface>(conn_->Surface);
  // Deferring needs a waiter, a paced surface and Post to resume on; lacking any, the frame runs
  // now.
  if (w == nullptr || paced == nullptr || !conn_->Post) return false;
  // While already waiting on the same waiter, further paced frames are swallowed without a second
  // registration.
  if (waiting_ && waitingOn_ == w) return true;
  std::weak_ptr<windowHost> weak = weakSelf();
  auto post = conn_->Post;
  auto resume = [weak, post] {
    post([weak] {
      if (auto h = weak.lock()) h->displayReady();
    });
  };
  // Ready returning true means the display is ready now and the frame runs; otherwise resume is
  // posted back to the main thread later, holding the host weakly.
  if (w->Ready(resume)) return false;
  waiting_ = true;
  waitingOn_ = w;
  waitedAt_ = now();
  return true;
}

void windowHost::displayReady() {
  // A call with no wait pending does nothing.
  if (!waiting_ || detached_) return;
  waiting_ = false;
  waitingOn_ = nullptr;
  // The frame triggered by FrameNow runs at the time the wait began, through frameEvent taking
  // replayAt_.
  replayAt_ = waitedAt_;
  if (auto* paced = as<platform::PacedSurface>(conn_->Surface)) paced->FrameNow();
}

// ---- host operations ----

ContentSize windowHost::size() {
  const platform::SurfaceSize s = conn_->Surface->Size();
  ContentSize c{static_cast<float>(s.Width), static_cast<float>(s.Height),
                static_cast<float>(s.Scale)};
  // A zero or negative scale becomes 1, so callers can divide by it.
  if (c.Scale <= 0) c.Scale = 1;
  return c;
}

TitleBar windowHost::titleBar() {
  if (!conn_->TitleBar) return {};
  const platform::TitleBar t = conn_->TitleBar();
  return TitleBar{static_cast<float>(t.Height), static_cast<float>(t.Left),
                  static_cast<float>(t.Right), static_cast<float>(t.Bottom)};
}

// A frameTime_ of 0 means no replayed frame is running.
Time windowHost::now() { return frameTime_ != 0 ? frameTime_ : env_.now(); }

void windowHost::requestFrame() {
  if (detached_) return;
  frameAsked_ = true;
  conn_->Surface->RequestFrame();
}

void windowHost::repaintTimer(Time t) {
  if (detached_) return;
  // t is an absolute time; 0 cancels the timer.
  if (t == 0) {
    repaintT_->Stop();
    return;
  }
  // The timer thread never holds the host: it only posts.
  std::weak_ptr<windowHost> weak = weakSelf();
  auto postFn = conn_->Post;
  auto invalidateFn = conn_->Invalidate;
  // The delay is at least 1 ms, also when t has already passed. Without Post the timer can only
  // invalidate the window; with it, repaintWake runs on the main thread.
  repaintT_->Start(std::max(t - env_.now(), Millisecond), [weak, postFn, invalidateFn] {
    if (!postFn) {
      if (invalidateFn) invalidateFn();
      return;
    }
    postFn([weak] {
      if (auto h = weak.lock(); h && !h->detached_) h->rt_->repaintWake();
    });
  });
}

void windowHost::afterTimer(Time t) {
  if (detached_) return;
  if (t == 0) {
    afterT_->Stop();
    return;
  }
  auto invalidateFn = conn_->Invalidate;
  // Unlike repaintTimer this only invalidates, with the same 1 ms minimum delay.
  afterT_->Start(std::max(t - env_.now(), Millisecond), [invalidateFn] {
    if (invalidateFn) invalidateFn();
  });
}

float windowHost::refreshRate() {
  if (auto* r = as<platform::RefreshSurface>(conn_->Surface)) {
    return static_cast<float>(r->RefreshRate());
  }
  // 0 stands for an unknown rate.
  return 0;
}

void windowHost::setFrameRate(float rate) {
  if (auto* r = as<platform::FrameRateSurface>(conn_->Surface)) r->SetFrameRate(rate);
}

bool windowHost::framesAtOnce() {
  if (as<platform::ImmediateFrameSurface>(conn_->Surface) != nullptr) return true;
  return env_.uncapped;
}

bool windowHost::frameAhead() {
  auto* s = as<platform::FrameAheadSurface>(conn_->Surface);
  return s != nullptr && s->FrameAhead();
}

bool windowHost::occluded() {
  // Nothing counts as occluded before the first frame has been shown.
  if (!shown_) return false;
  auto* s = as<platform::OccludableSurface>(conn_->Surface);
  return s != nullptr && s->Occluded();
}

// Without the Conn's closures the window counts as active and light.
bool windowHost::active() { return conn_->Active ? conn_->Active() : true; }
bool windowHost::isDark() { return conn_->IsDark ? conn_->IsDark() : false; }

Preferences windowHost::preferences() {
  if (!conn_->Preferences) return {};
  Preferences p = conn_->Preferences();
  // Any TextScale that is not positive, including NaN, becomes 1.
  if (!(p.TextScale > 0)) p.TextScale = 1;
  return p;
}

std::string windowHost::locale() { return conn_->Locale ? conn_->Locale() : std::string(); }
bool windowHost::rightToLeft() { return conn_->RightToLeft ? conn_->RightToLeft() : false; }

void windowHost::invalidate() {
  if (conn_->Invalidate) conn_->Invalidate();
}

void windowHost::post(std::function<void()> fn) {
  if (conn_->Post) {
    conn_->Post(std::move(fn));
  } else {
    // Without Post fn is dropped, not run: only an invalidation is requested.
    invalidate();
  }
}

void windowHost::postSelf(std::function<void(windowHost&)> fn) {
  // Holding the host weakly, fn is skipped when the host is gone or detached by the time the
  // closure runs.
  std::weak_ptr<windowHost> weak = weakSelf();
  post([weak, fn = std::move(fn)] {
    if (auto h = weak.lock(); h && !h->detached_) fn(*h);
  });
}

bool windowHost::vibrancy() {
  auto* s = as<platform::MaterialSurface>(conn_->Surface);
  return s != nullptr && s->ShowsMaterial();
}

void windowHost::setCursor(int cursor) {
  if (!detached_) conn_->Surface->SetCursor(cursor);
}

void windowHost::startDrag() {
  if (conn_->StartDrag) conn_->StartDrag();
}

void windowHost::titleBarDoubleClicked() {
  if (conn_->TitleBarDoubleClicked) conn_->TitleBarDoubleClicked();
}

void windowHost::escape() {
  if (conn_->Escape) conn_->Escape();
}

std::string windowHost::readClipboard() {
  if (conn_->Clipboard == nullptr) return {};
  return conn_->Clipboard->ReadText();
}

void windowHost::writeClipboard(std::string_view text) {
  if (conn_->Clipboard != nullptr) conn_->Clipboard->WriteText(text);
}

void windowHost::popupMenu(std::vector<PopupItem> items, float x, float y, bool rtl,
                           std::function<void(int)> done) {
  // The menu runs its own loop: show it after the frame, from the queue.
  postSelf([items = std::move(items), x, y, rtl, done = std::move(done)](windowHost& self) {
    auto* menus = as<platform::PopupMenuSurface>(self.conn_->Surface);
    if (menus == nullptr) return;
    std::vector<platform::MenuItem> list;
    for (const PopupItem& it : items) list.push_back({it.Label, it.Enabled, it.Separator});
    done(menus->PopupMenu(list, x, y, rtl));
  });
}

void windowHost::setTextInput(const TextInputInfo& info) {
  if (detached_ || conn_->Surface == nullptr) return;
  platform::TextInputState s;
  s.Active = info.Active;
  // IME input is offered only while text input is active.
  s.AcceptsIME = info.Active && info.AcceptsIME;
  s.Caret = platform::RectF{info.X, info.Y, info.W, info.H};
  s.SelectionStart = info.SelectionStart;
  s.SelectionEnd = info.SelectionEnd;
  s.Client = info.Client;
  s.Text = info.Text;
  conn_->Surface->SetTextInput(s);
}

std::string windowHost::framePath() {
  // Only the plain GPU path gets renderer details; the software-fallback text does not match this
  // string.
  if (path_ == "drawn on the GPU") {
    if (auto* info = as<gpu::frameInfoRenderer>(gpu_.get()))
      return path_ + ": " + info->FrameInfo();
  }
  return path_;
}

bool windowHost::drawnOnGPU() {
  // The answer given is kept; checkGPUAnswer after the next present invalidates when it has
  // changed, so a view that read it builds again.
  asked_ = true;
  told_ = gpuAnswer();
  return told_;
}

// ---- presenting ----

void windowHost::present(const presentedFrame& f) {
  if (detached_) return;
  // A null scene skips drawing; only the GPU answer is checked.
  if (f.scene != nullptr) {
    last_ = *f.scene;
    haveLast_ = true;
    // The atlas generations are kept so capture can tell whether an atlas changed since this scene
    // was kept.
    lastAtlasGen_ = {last_.MaskAtlas != nullptr ? last_.MaskAtlas->Gen() : 0,
                     last_.ColorAtlas != nullptr ? last_.ColorAtlas->Gen() : 0};
    presentScene();
  }
  checkGPUAnswer();
}

void windowHost::presentScene() {
  const scene::Scene& s = last_;
  // 2. Nothing to draw into.
  if (s.Width < 1 || s.Height < 1) return;
  // 3. The colour the window shows where the content has not drawn yet.
  if (!backgroundSet_ || !(s.Background == background_)) {
    if (auto* b = as<platform::BackgroundSurface>(conn_->Surface)) {
      backgroundSet_ = true;
      background_ = s.Background;
      b->SetBackground(s.Background.R, s.Background.G, s.Background.B, s.Background.A);
    }
  }
  // 4. Drawing happens only inside frame events.
  if (!framing_) {
    // Outside a frame event nothing is drawn: a frame is requested, and unshown_ tells capture
    // that last_ holds content that has not been shown yet.
    frameAsked_ = true;
    conn_->Surface->RequestFrame();
    unshown_ = true;
    return;
  }
  // 5-8.
  decideGPU();
  lastFrame_ = env_.now();
  armIdle(kIdleAfter);
  useWide(s);
  if (render(s)) {
    path_ = degraded_ ? "drawn by the GPU renderer in software" : "drawn on the GPU";
    // A GPU renderer without its own waiter is paced by the refresh waiter, like CPU presents.
    if (rendererWaiter() == nullptr) paceToDisplay();
  } else {
    presentInMemory();
  }
  // 9.
  markShown();
}

void windowHost::presentInMemory() {
  path_ = "drawn in memory";
  const std::span<const scene::IRect> damage = soft_.Render(last_);
  const raster::Image& img = soft_.Target();
  if (img.Pix == nullptr) return;  // no memory for the target; the next frame tries again
  // The span covers Stride × H bytes, whole rows including any padding.
  const std::span<const uint8_t> pix(img.Pix, static_cast<size_t>(img.Stride) * img.H);
  if (auto* d = as<platform::DamageSurface>(conn_->Surface)) {
    std::vector<platform::DamageRect> rects;
    rects.reserve(damage.size());
    for (const scene::IRect& r : damage) {
      // Damage rects go from corner form to origin and size: X0 = 10, X1 = 30 gives width 20.
      rects.push_back(platform::DamageRect{r.X0, r.Y0, r.X1 - r.X0, r.Y1 - r.Y0});
    }
    d->PresentDamage(pix, img.Stride, img.W, img.H, rects);
  } else {
    conn_->Surface->PresentPixels(pix, img.Stride, img.W, img.H);
  }
  paceToDisplay();
}

void windowHost::paceToDisplay() {
  auto* rs = as<platform::RefreshSurface>(conn_->Surface);
  // No pacing when uncapped, without Post, or when the surface cannot report its refresh rate.
  if (rs == nullptr || !conn_->Post || env_.uncapped) return;
  const double hz = rs->RefreshRate();
  // An unknown rate is taken as 60 Hz; 120 Hz gives 8 333 333 ns.
  const Duration period = hz > 0 ? static_cast<Duration>(1e9 / hz) : 16'666'666;
  // The waiter is replaced only when the period changes and no wait is in flight; otherwise the
  // old one serves until a later present.
  if (!refresh_ || refresh_->period() != period) {
    if (refresh_ && refresh_->waiting()) {
      // A wait on the old period is in flight; let it finish first.
    } else {
      if (refresh_) refresh_->stop();
      refresh_ = std::make_shared<refreshWaiter>(rs, conn_->Post, period, env_.spawn);
    }
  }
  refresh_->presented();
}

void windowHost::markShown() {
  // Runs on the first shown frame and again after each renewal; FirstFrame is told each time, but
  // Ready goes out only once per host, posted when Post exists.
  if (shown_ && !renewed_) return;
  shown_ = true;
  renewed_ = false;
  if (auto* ff = as<platform::FirstFrameSurface>(conn_->Surface)) ff->FirstFrame();
  if (readyPosted_) return;
  readyPosted_ = true;
  if (!conn_->Ready) return;
  if (conn_->Post) {
    conn_->Post(conn_->Ready);
  } else {
    conn_->Ready();
  }
}

void windowHost::checkGPUAnswer() {
  if (!asked_) return;
  asked_ = false;
  // A changed answer since drawnOnGPU was asked invalidates the window.
  if (gpuAnswer() != told_) invalidate();
}

// ---- idle release ----

void windowHost::armIdle(Duration d) {
  if (!conn_->Post) return;
  const Time at = env_.now() + d;
  // Only an earlier deadline re-arms; a later one is caught by idle: armed for 2 s at t = 0 and
  // presented at 0.5 s, idle at 2 s finds 1.5 s since and re-arms for 0.5 s.
  if (idleArmed_ && idleAt_ <= at) return;
  idleArmed_ = true;
  idleAt_ = at;
  std::weak_ptr<windowHost> weak = weakSelf();
  auto post = conn_->Post;
  idleTimer_->Start(d, [weak, post] {
    post([weak] {
      // The posted closure does not check detached_; idle does.
      if (auto h = weak.lock()) h->idle();
    });
  });
}

void windowHost::idle() {
  idleArmed_ = false;
  if (detached_) return;
  const Duration since = env_.now() - lastFrame_;
  if (since < kIdleAfter) {
    armIdle(kIdleAfter - since);
    return;
  }
  // Memory is released only after kIdleAfter without a present: the CPU target, shaping caches,
  // idle GPU images, and the surface's own idle hook.
  soft_.Release();
  text_->ReleaseShaping();
  if (auto* t = as<gpu::idleTrimmingRenderer>(gpu_.get())) t->TrimIdleImages();
  if (auto* s = as<platform::IdleSurface>(conn_->Surface)) s->Idle();
}

// ---- capture and detach ----

CapturedFrame windowHost::capture() {
  if (detached_) return {};
  const bool atlasesMoved =
      haveLast_ && ((last_.MaskAtlas != nullptr && last_.MaskAtlas->Gen() != lastAtlasGen_[0]) ||
                    (last_.ColorAtlas != nullptr && last_.ColorAtlas->Gen() != lastAtlasGen_[1]));
  // A frame runs synchronously first when there is no scene, the runtime is held, a requested
  // frame has not already produced an unshown scene, or an atlas generation moved since the scene
  // was kept.
  if (!haveLast_ || rt_->held || (frameAsked_ && !unshown_) || atlasesMoved) {
    platform::SurfaceEvent ev;
    ev.Kind = SurfaceEventKind::kFrame;
    frameEvent(ev);
  }
  if (!haveLast_ || last_.Width < 1 || last_.Height < 1) return {};
  const int w = static_cast<int>(last_.Width), h = static_cast<int>(last_.Height);
  raster::OwnedImage img(w, h);
  // The kept scene is always rasterised on the CPU into a new image, whichever renderer presented
  // it.
  raster::Render(img.image, last_);
  CapturedFrame out;
  out.Width = w;
  out.Height = h;
  out.RGBA.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = img.image.Row(y);
    uint8_t* dst = out.RGBA.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, src += 4, dst += 4) {
      const uint8_t a = src[3];
      // Premultiplied B, G, R, A → straight R, G, B, A.
      auto unpremul = [a](uint8_t c) -> uint8_t {
        // Rounded division undoes premultiplication: c = 64, a = 128 gives (16320 + 64) / 128 =
        // 128; a = 0 gives black, and results are capped at 255.
        return a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
      };
      dst[0] = unpremul(src[2]);
      dst[1] = unpremul(src[1]);
      dst[2] = unpremul(src[0]);
      dst[3] = a;
    }
  }
  return out;
}

void windowHost::detach() {
  if (detached_) return;
  // Set first, so closures posted earlier, and later Conn calls, return early.
  detached_ = true;
  // exchange clears the stopper before calling it, so it runs once.
  if (stopFonts_) std::exchange(stopFonts_, nullptr)();
  idleTimer_->Stop();
  repaintT_->Stop();
  afterT_->Stop();
  idleArmed_ = false;
  if (rt_) rt_->close();
  soft_.Release();
  releaseGPU();
  releaseParked();
  if (refresh_) refresh_->stop();
  // The kept scene is dropped along with the renderers.
  last_ = scene::Scene{};
  haveLast_ = false;
}

}  // namespace weft::ui
