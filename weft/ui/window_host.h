// The window content host: joins one window (through its Conn) to the UI
// runtime that draws it. It forwards surface events to the runtime, answers
// the runtime's host operations, and presents every painted scene: on the
// GPU renderer when one works, else with the CPU rasteriser, with logged
// fallback and timed retries. It paces CPU-presented frames to the display,
// releases memory after two idle seconds and becomes inert once detached.
//
// Threads: everything runs on the main thread. Timers and background tasks
// (text preload, refresh waits) only post closures back through Conn.Post or
// invalidate; those closures hold the host weakly and do nothing once it is
// detached or gone.
//
// Ownership: the window's Content owns the host; the Conn's closures and
// posted work refer to it weakly. The host owns the runtime, the CPU
// renderer and any GPU renderer.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "weft/internal/app/conn.h"
#include "weft/internal/gpu/renderer.h"
#include "weft/internal/raster/renderer.h"
#include "weft/internal/scene/scene.h"
#include "weft/ui/engine.h"
#include "weft/ui/host.h"
#include "weft/ui/host_env.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {

class refreshWaiter;

class windowHost final : public host, public std::enable_shared_from_this<windowHost> {
 public:
  windowHost(std::shared_ptr<Conn> conn, hostEnv env);
  ~windowHost() override;
  windowHost(const windowHost&) = delete;
  windowHost& operator=(const windowHost&) = delete;

  // Creates the runtime, fills the content side of the Conn, hands the
  // window's font settings and language to the text system, starts the text
  // preload and asks for the first frame. Call once, right after making the
  // host (it must already be owned by a shared_ptr).
  void attach(engine::ViewFunc view);

  // Conn.Event: presentation concerns first, then the runtime.
  bool event(platform::SurfaceEvent& ev);
  // Conn.Capture: the current frame as straight RGBA, running a frame first
  // when the last scene is missing or stale.
  CapturedFrame capture();
  // Conn.Detach: the window is gone; everything becomes a no-op.
  void detach();

  engine* runtime() { return rt_.get(); }
  // The CPU renderer (its target is empty while memory is released).
  const raster::Renderer& cpuRenderer() const { return soft_; }
  bool detached() const { return detached_; }

  // --- host operations ---
  ContentSize size() override;
  TitleBar titleBar() override;
  TextMeasurer* textSystem() override { return &measurer_; }
  Time now() override;
  void requestFrame() override;
  void repaintTimer(Time t) override;
  void afterTimer(Time t) override;
  float refreshRate() override;
  void setFrameRate(float rate) override;
  bool framesAtOnce() override;
  bool frameAhead() override;
  bool occluded() override;
  bool active() override;
  bool isDark() override;
  Preferences preferences() override;
  std::string locale() override;
  bool rightToLeft() override;
  void present(const presentedFrame& f) override;
  void invalidate() override;
  bool vibrancy() override;
  void setCursor(int cursor) override;
  void startDrag() override;
  void titleBarDoubleClicked() override;
  void escape() override;
  std::string readClipboard() override;
  void writeClipboard(std::string_view text) override;
  void setTextInput(const TextInputInfo& info) override;
  void popupMenu(std::vector<PopupItem> items, float x, float y, bool rtl,
                 std::function<void(int)> done) override;
  std::string framePath() override;
  bool drawnOnGPU() override;

  // Runs a closure on the main thread (Conn.Post, else an invalidation).
  void post(std::function<void()> fn);

 private:
  // Surface events.
  bool frameEvent(platform::SurfaceEvent& ev);
  bool forward(platform::SurfaceEvent& ev);
  void renewed();
  void lost();
  bool deferForDisplay();
  void displayReady();

  // Presenting.
  void presentScene();
  void presentInMemory();
  // The renderer's own display wait, when it has one that sees its presents.
  gpu::displayWaiter* rendererWaiter();
  // After a present the host paces itself: the next paced frame waits for
  // the display's refresh.
  void paceToDisplay();
  void markShown();
  void checkGPUAnswer();

  // The GPU side (host_gpu.cpp).
  void decideGPU();
  void makeGPU();
  bool render(const scene::Scene& s);
  void retryLater();
  void releaseGPU();
  void releaseParked();
  void tellOccluded();
  void useWide(const scene::Scene& s);
  bool gpuAnswer();

  // Idle release.
  void armIdle(Duration d);
  void idle();

  std::weak_ptr<windowHost> weakSelf() { return weak_from_this(); }
  // Posts `fn(host)` to the main thread, dropped when the host is gone or
  // detached.
  void postSelf(std::function<void(windowHost&)> fn);

  std::shared_ptr<Conn> conn_;
  hostEnv env_;
  text::System* text_;
  TextSystemMeasurer measurer_;
  std::unique_ptr<engine> rt_;

  std::unique_ptr<gpu::gpuRenderer> gpu_;
  std::unique_ptr<gpu::gpuRenderer> parked_;
  bool gpuTried_ = false, onGPU_ = false, degraded_ = false;
  Time gpuSince_ = 0, retryAt_ = 0;
  Duration backoff_ = 0;

  raster::Renderer soft_;
  scene::Scene last_;
  bool haveLast_ = false;
  std::array<uint64_t, 2> lastAtlasGen_{};
  Time lastFrame_ = 0;
  bool framing_ = false, frameAsked_ = false, unshown_ = false;
  bool told_ = false, asked_ = false;
  std::string path_;
  scene::Color background_;
  bool backgroundSet_ = false;
  bool wide_ = false;
  Time wideUntil_ = 0;
  std::unique_ptr<hostTimer> idleTimer_, afterT_, repaintT_;
  Time idleAt_ = 0;
  bool idleArmed_ = false;
  bool detached_ = false;
  std::function<void()> stopFonts_;  // stops watching installed fonts
  bool shown_ = false, renewed_ = false, readyPosted_ = false;
  bool waiting_ = false;
  gpu::displayWaiter* waitingOn_ = nullptr;
  Time waitedAt_ = 0;
  Time replayAt_ = 0;   // the kept time a replayed frame runs at
  Time frameTime_ = 0;  // while a replayed frame runs: its time
  std::shared_ptr<refreshWaiter> refresh_;
};

}  // namespace weft::ui
