// The window content host against a fake surface, a fake GPU renderer, a
// clock the test moves, timers it fires and a main-thread queue it drains.
#include "weft/ui/window_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "base/file.h"
#include "weft/internal/app/conn.h"
#include "weft/internal/text/stub_engine.h"
#include "weft/internal/text/system.h"
#include "weft/ui/content.h"

namespace weft::ui {
namespace {

using platform::SurfaceEvent;
using platform::SurfaceEventKind;

// Fake surface that counts what the host asks of it: frame requests, pixel presents, first-frame
// notices and FrameNow calls. Its occlusion follows `minimised`, its refresh rate is a fixed 60,
// its refresh wait returns at once, and it keeps every background colour it is told.
class fakeSurface final : public platform::Surface,
                          public platform::FirstFrameSurface,
                          public platform::PacedSurface,
                          public platform::OccludableSurface,
                          public platform::RefreshSurface,
                          public platform::BackgroundSurface {
 public:
  platform::SurfaceSize Size() override { return size; }
  void RequestFrame() override { ++frameRequests; }
  // Keeps only the size and the first four bytes of each present, so the buffer must hold at least
  // one pixel.
  void PresentPixels(std::span<const uint8_t> pix, int stride, int w, int h) override {
    ++presents;
    lastW = w;
    lastH = h;
    firstPixel = {pix[0], pix[1], pix[2], pix[3]};
    (void)stride;
  }
  void SetCursor(int) override {}
  void SetTextInput(const platform::TextInputState&) override {}
  platform::NativeSurface Native() override { return {reinterpret_cast<void*>(1), false}; }
  void FirstFrame() override { ++firstFrames; }
  void FrameNow() override { ++framesNow; }
  bool Occluded() override { return minimised; }
  double RefreshRate() override { return 60; }
  void AwaitRefresh() override {}
  void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    backgrounds.push_back(scene::Color{r, g, b, a});
  }

  // Matches the 40 by 30 size of the fixture's painted scene.
  platform::SurfaceSize size{40, 30, 1};
  int frameRequests = 0, presents = 0, firstFrames = 0, framesNow = 0, lastW = 0, lastH = 0;
  std::array<uint8_t, 4> firstPixel{};
  bool minimised = false;
  std::vector<scene::Color> backgrounds;
};

// What the fake GPU renderers do, shared by all of them.
struct gpuLab {
  bool makeFails = false;
  bool software = false;  // renderers made from now on run in software
  int failRenders = 0;    // the next n Render calls fail (-1: all)
  int made = 0, released = 0, renders = 0, trims = 0, attaches = 0, detaches = 0;
  // When false, the host has to pace the renderer's frames itself.
  bool paces = true;  // the renderer's display wait sees its presents (it always says ready)
};

class fakeRenderer final : public gpu::gpuRenderer,
                           public gpu::softwareRenderer,
                           public gpu::idleTrimmingRenderer,
                           public gpu::renewableRenderer,
                           public gpu::displayWaiter {
 public:
  // The software flag is copied when the renderer is made, so changing lab.software later affects
  // only renderers made after that.
  explicit fakeRenderer(gpuLab& lab) : lab_(lab), software_(lab.software) {}
  bool Ready(std::function<void()>) override { return true; }
  bool Paces() override { return lab_.paces; }
  // Every call is counted, failing ones included. A positive failRenders is used up one failure at
  // a time, while -1 never runs out, so with -1 every render fails.
  base::Status Render(const scene::Scene&) override {
    ++lab_.renders;
    if (lab_.failRenders != 0) {
      if (lab_.failRenders > 0) --lab_.failRenders;
      return base::Fail("device removed");
    }
    return {};
  }
  void Release() override { ++lab_.released; }
  bool Software() override { return software_; }
  void TrimIdleImages() override { ++lab_.trims; }
  base::Status Attach(const platform::NativeSurface&) override {
    ++lab_.attaches;
    return {};
  }
  void Detach() override { ++lab_.detaches; }

 private:
  gpuLab& lab_;
  bool software_;
};

// Timers armed by the host; fire() runs those that are due.
struct fakeTimers {
  // A slot is shared by the timer object and the list, so fire() sees a Start or Stop made through
  // the timer, and a slot outlives its timer.
  struct slot {
    Time due = 0;
    std::function<void()> fn;
  };
  std::vector<std::shared_ptr<slot>> slots;
  Time* clock = nullptr;

  class timer final : public hostTimer {
   public:
    timer(std::shared_ptr<slot> s, Time* clock) : s_(std::move(s)), clock_(clock) {}
    // Restarting replaces any pending callback. The due time is taken from the test clock at the
    // moment Start is called.
    void Start(Duration after, std::function<void()> fn) override {
      s_->due = *clock_ + after;
      s_->fn = std::move(fn);
    }
    // A stopped slot keeps its due time but has no callback, so fire() skips it.
    void Stop() override { s_->fn = nullptr; }

   private:
    std::shared_ptr<slot> s_;
    Time* clock_;
  };

  // Needs `clock` set first, which SetUp does. Slots are never removed, so fire() keeps visiting
  // every timer the host ever made.
  std::unique_ptr<hostTimer> make() {
    slots.push_back(std::make_shared<slot>());
    return std::make_unique<timer>(slots.back(), clock);
  }
  // One pass over the slots in creation order. The callback is moved out and cleared before it
  // runs, so a callback that restarts its own timer arms a new entry that waits for a later
  // fire().
  void fire() {
    for (auto& s : slots) {
      if (s->fn && s->due <= *clock) {
        auto fn = std::move(s->fn);
        s->fn = nullptr;
        fn();
      }
    }
  }
};

scene::Scene solidScene(int w, int h, scene::Color c) {
  scene::Scene s;
  s.Width = w;
  s.Height = h;
  s.Clear = s.Background = c;
  return s;
}

// Fixture that owns all the fakes. Nothing runs by itself: posted work waits for drain(), spawned
// tasks wait in `tasks`, and timers wait for advance().
class WindowHostTest : public ::testing::Test {
 protected:
  // WEFT_GPU is cleared so the GPU path is the default. Post only queues, so Ready and other
  // posted work run when the test drains. Invalidate and Ready are counted.
  void SetUp() override {
    (void)base::Setenv("WEFT_GPU", "");
    timers.clock = &clock;
    conn = std::make_shared<Conn>();
    conn->Surface = &surface;
    conn->Post = [this](std::function<void()> fn) { posted.push_back(std::move(fn)); };
    conn->Invalidate = [this] { ++invalidations; };
    conn->Ready = [this] { ++readies; };
  }
  void TearDown() override { (void)base::Setenv("WEFT_GPU", ""); }

  // Host environment wired to the test clock, the fake timers, the task list, the log list and the
  // renderer lab. The host reads the clock only through `now`.
  hostEnv env() {
    hostEnv e;
    e.now = [this] { return clock; };
    e.newTimer = [this] { return timers.make(); };
    e.spawn = [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
    e.log = [this](std::string_view l) { logs.emplace_back(l); };
    e.makeRenderer =
        [this](const platform::NativeSurface&) -> base::Result<std::unique_ptr<gpu::gpuRenderer>> {
      // A failed creation does not count toward `made`.
      if (lab.makeFails) return base::Fail("no adapter");
      ++lab.made;
      return std::make_unique<fakeRenderer>(lab);
    };
    e.text = &text;
    return e;
  }

  // Makes the content and attaches it; every frame presents `painted`.
  void attach() {
    content = View([](Context&) {}, env());
    content->AttachContent(conn);
    host = content->host();
    // Every later frame paints the fixture's `painted` scene, so a test changes what the next
    // frame shows by assigning to `painted`.
    host->runtime()->paintStep = [this](engine& rt, bool) { rt.paintedScene = &painted; };
    // After this, `tasks` holds only what frames spawn, such as refresh waits.
    tasks.clear();  // the text preload
  }

  // Returns whether the host handled the frame event; the tests expect false after detach.
  bool frame(bool paced = false) {
    SurfaceEvent ev;
    ev.Kind = SurfaceEventKind::kFrame;
    ev.Paced = paced;
    return conn->Event(ev);
  }

  // Runs queued work in order, including work queued while draining, until the queue is empty.
  void drain() {
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }

  // Moves the clock, fires due timers and runs what they posted.
  void advance(Duration d) {
    clock += d;
    timers.fire();
    drain();
  }

  // Counts exact, whole-line matches only.
  int count(std::string_view line) const {
    int n = 0;
    for (const auto& l : logs) n += l == line;
    return n;
  }

  // Starts far from zero, so due times and elapsed idle spans are measured from a nonzero time.
  Time clock = 1000 * Second;
  fakeSurface surface;
  fakeTimers timers;
  gpuLab lab;
  text::System text;
  std::shared_ptr<Conn> conn;
  std::deque<std::function<void()>> posted;
  std::vector<std::function<void()>> tasks;
  std::vector<std::string> logs;
  int invalidations = 0, readies = 0;
  scene::Scene painted = solidScene(40, 30, {200, 10, 20, 255});
  std::shared_ptr<Content> content;
  windowHost* host = nullptr;
};

// Fonts asked for by the host's text system, otherwise the stub engine.
struct fontSizeRecorder : text::StubEngine {
  // Font sizes in request order.
  std::vector<float> sizes;
  const text::Font* font(const text::FontRequest& req) override {
    sizes.push_back(req.Size);
    return StubEngine::font(req);
  }
};

// The preload is the only task that attaching spawns. Running it by hand records every font size
// it asks for, and each must be positive.
TEST_F(WindowHostTest, TheTextPreloadAsksForFontsAtARealSize) {
  auto engine = std::make_unique<fontSizeRecorder>();
  fontSizeRecorder* rec = engine.get();
  text::System own(std::move(engine));
  hostEnv e = env();
  e.text = &own;
  content = View([](Context&) {}, e);
  content->AttachContent(conn);
  ASSERT_EQ(tasks.size(), 1u);
  tasks[0]();
  ASSERT_FALSE(rec->sizes.empty());
  for (float size : rec->sizes) EXPECT_GT(size, 0);
  conn->Detach();
}

// Two frames let the view settle before the counts are taken. A FontsChanged that finds nothing
// new requests no frame. After an install it requests exactly one frame, and the next frame
// rebuilds the view once. After Detach, installs request nothing.
TEST_F(WindowHostTest, InstalledFontsBuildTheViewAgainUntilDetached) {
  auto stub = std::make_unique<text::StubEngine>();
  text::StubEngine* eng = stub.get();
  text::System own(std::move(stub));
  hostEnv e = env();
  e.text = &own;
  int builds = 0;
  content = View([&](Context&) { ++builds; }, e);
  content->AttachContent(conn);
  host = content->host();
  host->runtime()->paintStep = [this](engine& rt, bool) { rt.paintedScene = &painted; };
  frame();
  frame();
  const int built = builds, requests = surface.frameRequests;

  own.FontsChanged();  // the engine found nothing new
  EXPECT_EQ(surface.frameRequests, requests);

  eng->Install("MiSans");
  own.FontsChanged();
  EXPECT_EQ(surface.frameRequests, requests + 1);
  frame();
  EXPECT_EQ(builds, built + 1);

  conn->Detach();
  eng->Install("Tahoma Two");
  own.FontsChanged();
  EXPECT_EQ(surface.frameRequests, requests + 1);
}

// Attaching asks for one frame. Two GPU frames give two renders and no pixel presents, and the
// first-frame notice comes once. Ready arrives only when the posted work is drained.
TEST_F(WindowHostTest, AttachAsksForTheFirstFrameAndTheFirstPresentShowsTheWindow) {
  attach();
  EXPECT_EQ(surface.frameRequests, 1);
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
  EXPECT_EQ(surface.firstFrames, 1);
  EXPECT_EQ(readies, 0) << "Ready is posted, not called";
  drain();
  EXPECT_EQ(readies, 1);
  EXPECT_EQ(lab.renders, 2);
  EXPECT_EQ(surface.presents, 0);
  EXPECT_EQ(host->framePath(), "drawn on the GPU");
  // The window's background follows the scene's, told once per change.
  ASSERT_EQ(surface.backgrounds.size(), 1u);
  // A new background on the scene reaches the window on the next frame; an unchanged one adds no
  // entry.
  painted.Background = {1, 2, 3, 255};
  frame();
  ASSERT_EQ(surface.backgrounds.size(), 2u);
  EXPECT_EQ(surface.backgrounds[1], (scene::Color{1, 2, 3, 255}));
}

// With WEFT_GPU set to "0", no renderer is ever made and each frame presents pixels, three in all.
// The scene colour {200, 10, 20, 255} arrives as bytes 20, 10, 200, 255. Turning the GPU off by
// choice logs nothing.
TEST_F(WindowHostTest, GpuOffInTheEnvironmentDrawsEveryFrameInMemory) {
  (void)base::Setenv("WEFT_GPU", "0");
  attach();
  for (int i = 0; i < 3; ++i) {
    frame();
    advance(40 * Second);
  }
  EXPECT_EQ(lab.made, 0);
  EXPECT_EQ(surface.presents, 3);
  EXPECT_EQ(surface.lastW, 40);
  EXPECT_EQ(surface.lastH, 30);
  // B, G, R, A premultiplied.
  EXPECT_EQ(surface.firstPixel, (std::array<uint8_t, 4>{20, 10, 200, 255}));
  EXPECT_EQ(host->framePath(), "drawn in memory");
  EXPECT_TRUE(logs.empty());
}

// With one failure queued, the first renderer fails and is released, and a second renderer draws
// the same frame, so made is 2, released 1 and renders 2. The failure is still logged once,
// although the frame ends on the GPU.
TEST_F(WindowHostTest, AFailedRenderIsRetriedOnceOnANewRenderer) {
  attach();
  lab.failRenders = 1;
  frame();
  EXPECT_EQ(lab.made, 2);
  EXPECT_EQ(lab.released, 1);
  EXPECT_EQ(lab.renders, 2);
  EXPECT_EQ(surface.presents, 0);
  EXPECT_EQ(host->framePath(), "drawn on the GPU");
  EXPECT_EQ(count("weft: drawing without the GPU: device removed"), 1);
}

// Renders keep failing: each frame tries two renderers, then the CPU draws,
// and the next attempt waits 1, 2, 4 … 30 s.
TEST_F(WindowHostTest, RetriesBackOffUpToThirtySeconds) {
  attach();
  lab.failRenders = -1;
  frame();
  EXPECT_EQ(lab.made, 2);
  EXPECT_EQ(surface.presents, 1);
  EXPECT_EQ(host->framePath(), "drawn in memory");
  std::vector<int> waits;
  int since = 0;
  // Loops for at most 130 s, stopping after eight retries. `since` counts seconds since the last
  // retry. The expected waits 1+2+4+8+16+30+30+30 add up to 121 s, within that limit.
  for (int s = 0; s < 130 && waits.size() < 8; ++s) {
    const int before = lab.made;
    advance(Second);
    ++since;
    frame();
    if (lab.made != before) {
      // Each retry makes two renderers within one frame, and both fail under -1.
      EXPECT_EQ(lab.made - before, 2) << "one retry within the frame";
      waits.push_back(since);
      since = 0;
    }
  }
  EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
}

// `lived` is how long a working renderer runs before failing; `nextWait` is the expected seconds
// until the next retry.
struct longLivedCase {
  Duration lived;
  int nextWait;
};

class RetryAfterLongLifeTest : public WindowHostTest,
                               public ::testing::WithParamInterface<longLivedCase> {};

// Backoff grows to 4 s; then a renderer works for a while and fails: after
// more than 60 s of life the back-off starts again at 1 s.
TEST_P(RetryAfterLongLifeTest, BackoffRestartsOnlyAfterSixtySeconds) {
  // The failing frames plan waits of 1, 2 and 4 s. After the 4 s wait the render succeeds. With 61
  // s of life the back-off starts again and the next retry comes after 1 s; with 59 s it keeps
  // doubling to 8 s.
  attach();
  lab.failRenders = -1;
  frame();  // plans 1 s
  advance(Second);
  frame();  // plans 2 s
  advance(2 * Second);
  frame();  // plans 4 s
  advance(4 * Second);
  lab.failRenders = 0;
  frame();
  ASSERT_EQ(host->framePath(), "drawn on the GPU");
  advance(GetParam().lived);
  lab.failRenders = -1;
  frame();
  ASSERT_EQ(host->framePath(), "drawn in memory");
  const int made = lab.made;
  int waited = 0;
  // Caps the wait at 60 s, so a missing retry fails the expectation instead of looping forever.
  while (lab.made == made && waited < 60) {
    advance(Second);
    ++waited;
    frame();
  }
  EXPECT_EQ(waited, GetParam().nextWait);
}

INSTANTIATE_TEST_SUITE_P(Lives, RetryAfterLongLifeTest,
                         ::testing::Values(longLivedCase{61 * Second, 1},
                                           longLivedCase{59 * Second, 8}));

// The first render fails and the replacement runs in software, so the frame path reports software.
// Over 40 s the retries keep replacing software renderers, yet the fallback is logged once. Once
// hardware renderers come back, a retry within 31 s (the cap is 30 s) returns to the GPU and logs
// the recovery once.
TEST_F(WindowHostTest, SoftwareFallbackIsLoggedOnceAndRecoveryOnce) {
  attach();
  frame();
  ASSERT_EQ(host->framePath(), "drawn on the GPU");
  lab.failRenders = 1;
  lab.software = true;
  frame();
  EXPECT_EQ(host->framePath(), "drawn by the GPU renderer in software");
  for (int s = 0; s < 40; ++s) {
    advance(Second);
    frame();
  }
  EXPECT_GE(lab.made, 5) << "software renderers are replaced on each retry";
  EXPECT_EQ(host->framePath(), "drawn by the GPU renderer in software");
  EXPECT_EQ(count("weft: drawing in software until the GPU is back"), 1);
  lab.software = false;
  for (int s = 0; s < 31; ++s) {
    advance(Second);
    frame();
  }
  EXPECT_EQ(host->framePath(), "drawn on the GPU");
  EXPECT_EQ(count("weft: drawing with the GPU again"), 1);
  EXPECT_EQ(count("weft: drawing in software until the GPU is back"), 1);
}

// A renderer that could not be created is logged with its error and the frame is drawn in memory.
// No retry is planned: even after 40 s with creation working again, no renderer is made.
TEST_F(WindowHostTest, ACreationFailureDrawsInMemoryWithoutRetryingTheFirstTime) {
  lab.makeFails = true;
  attach();
  frame();
  EXPECT_EQ(count("weft: drawing without the GPU: no adapter"), 1);
  EXPECT_EQ(host->framePath(), "drawn in memory");
  lab.makeFails = false;
  advance(40 * Second);
  frame();
  EXPECT_EQ(lab.made, 0) << "only a renderer that was tried before plans a retry";
}

// A scene with zero width makes no renderer, no present and no first-frame notice. A capture then
// uses the remembered scene without running a frame, and returns width 0 with no pixels.
TEST_F(WindowHostTest, AnEmptySceneIsRememberedButNotDrawn) {
  attach();
  painted = solidScene(0, 30, {1, 1, 1, 255});
  frame();
  EXPECT_EQ(lab.made, 0);
  EXPECT_EQ(surface.presents, 0);
  EXPECT_EQ(surface.firstFrames, 0);
  const uint64_t frames = host->runtime()->framesRun;
  const CapturedFrame c = host->capture();
  EXPECT_EQ(host->runtime()->framesRun, frames) << "the remembered scene needs no new frame";
  EXPECT_EQ(c.Width, 0);
  EXPECT_TRUE(c.RGBA.empty());
}

// A present that arrives outside a frame is not shown at once. It turns into one frame request,
// and the next frame presents.
TEST_F(WindowHostTest, APresentOutsideAFrameAsksForOne) {
  (void)base::Setenv("WEFT_GPU", "0");
  attach();
  const int asked = surface.frameRequests;
  host->present(presentedFrame{nullptr, 0, {}, false, &painted});
  EXPECT_EQ(surface.presents, 0);
  EXPECT_EQ(surface.frameRequests, asked + 1);
  frame();
  EXPECT_EQ(surface.presents, 1);
}

// After a CPU present the refresh waiter holds paced frames back; a paced
// frame that arrives meanwhile is deferred and replayed once, at its own
// time, through FrameNow.
TEST_F(WindowHostTest, ADeferredPacedFrameIsReplayedOnceThroughFrameNow) {
  (void)base::Setenv("WEFT_GPU", "0");
  attach();
  // The first paced frame presents in memory and spawns the refresh wait as the only task.
  EXPECT_TRUE(frame(true));
  ASSERT_EQ(surface.presents, 1);
  ASSERT_EQ(tasks.size(), 1u) << "the refresh wait started";
  clock += 3 * Millisecond;
  const Time deferredAt = clock;
  // Both paced frames are taken as handled, yet neither presents while the wait is pending.
  EXPECT_TRUE(frame(true));
  clock += 3 * Millisecond;
  EXPECT_TRUE(frame(true));
  EXPECT_EQ(surface.presents, 1) << "both paced frames wait for the display";
  // Run the wait (its AwaitRefresh task is left unrun, so it ends on its
  // two-period timer) and what it posted.
  auto wait = std::move(tasks[0]);
  tasks.clear();
  wait();
  // The clock is moved before the posted work runs, so the replayed frame's time can be told apart
  // from the time of the replay.
  clock += 30 * Millisecond;
  drain();
  EXPECT_EQ(surface.framesNow, 1);
  // A second drain adds no FrameNow: the deferred frame is replayed only once.
  drain();
  EXPECT_EQ(surface.framesNow, 1);
  // FrameNow delivers an unpaced frame; it runs at the deferred frame's time.
  EXPECT_TRUE(frame(false));
  EXPECT_EQ(surface.presents, 2);
  // The build time is that of the first deferred frame, not the later one or the clock at replay.
  EXPECT_EQ(host->runtime()->build.now, deferredAt);
}

// A GPU renderer whose frames reach the window past its own display wait
// (copied with GDI) is paced like frames drawn in memory: without that, an
// animation would draw back to back and leave the thread no time to wait
// for input.
TEST_F(WindowHostTest, GpuFramesTheRendererCannotPaceWaitForTheDisplay) {
  // Runs the same steps once with renderer pacing and once without, resetting the lab and the task
  // list each time. Detaching at the end lets the next attach start over on the same connection.
  for (const bool paces : {true, false}) {
    SCOPED_TRACE(paces ? "the renderer paces" : "the host paces");
    lab = gpuLab{};
    lab.paces = paces;
    tasks.clear();
    attach();
    EXPECT_TRUE(frame(true));
    ASSERT_EQ(lab.renders, 1);
    EXPECT_EQ(tasks.size(), paces ? 0u : 1u) << "a refresh wait started";
    clock += 3 * Millisecond;
    EXPECT_TRUE(frame(true));
    EXPECT_EQ(lab.renders, paces ? 2 : 1) << "the next paced frame waits for the display";
    conn->Detach();
  }
}

// Frames at t and t+1 s, then 1.5 s more: only 1.5 s have passed since the last frame, so the
// target is still allocated. After another second (2.5 s idle) it is freed, and the next frame,
// the third present, allocates it again.
TEST_F(WindowHostTest, MemoryIsReleasedAfterTwoIdleSeconds) {
  (void)base::Setenv("WEFT_GPU", "0");
  attach();
  frame();
  advance(Second);
  frame();  // a later frame moves the idle point
  advance(Second + 500 * Millisecond);
  EXPECT_GT(host->cpuRenderer().Target().W, 0);
  advance(Second);
  EXPECT_EQ(host->cpuRenderer().Target().W, 0);
  frame();
  EXPECT_EQ(surface.presents, 3) << "memory comes back with the next frame";
  EXPECT_GT(host->cpuRenderer().Target().W, 0);
}

// One GPU frame followed by 2 s without frames gives exactly one trim.
TEST_F(WindowHostTest, TheGpuRendererTrimsItsImagesWhenIdle) {
  attach();
  frame();
  advance(2 * Second);
  EXPECT_EQ(lab.trims, 1);
}

// Detaching releases the renderer once. After that, frame and resize events return false, and
// present, requestFrame and Changed neither render nor request frames. Capture returns an empty
// frame, and 10 s of timers trim nothing.
TEST_F(WindowHostTest, EverythingIsANoOpAfterDetach) {
  attach();
  frame();
  const int requests = surface.frameRequests;
  conn->Detach();
  EXPECT_EQ(lab.released, 1);
  EXPECT_FALSE(frame());
  SurfaceEvent resize;
  resize.Kind = SurfaceEventKind::kResize;
  EXPECT_FALSE(conn->Event(resize));
  host->present(presentedFrame{nullptr, 0, {}, false, &painted});
  host->requestFrame();
  conn->Changed();
  EXPECT_EQ(lab.renders, 1);
  EXPECT_EQ(surface.frameRequests, requests);
  EXPECT_EQ(conn->Capture().Width, 0);
  advance(10 * Second);
  EXPECT_EQ(lab.trims, 0);
}

// Capture returns RGBA in red, green, blue, alpha order, unlike the BGRA bytes presented to the
// surface. It runs a frame only when nothing has been presented yet or a frame is pending.
TEST_F(WindowHostTest, CaptureRunsAFrameOnlyWhenNeeded) {
  attach();
  // Nothing presented yet: capture runs the first frame.
  CapturedFrame c = conn->Capture();
  EXPECT_EQ(host->runtime()->framesRun, 1u);
  ASSERT_EQ(c.Width, 40);
  ASSERT_EQ(c.Height, 30);
  EXPECT_EQ(c.RGBA[0], 200);
  EXPECT_EQ(c.RGBA[1], 10);
  EXPECT_EQ(c.RGBA[2], 20);
  EXPECT_EQ(c.RGBA[3], 255);
  conn->Capture();
  EXPECT_EQ(host->runtime()->framesRun, 1u) << "the last scene is current";
  host->requestFrame();
  conn->Capture();
  EXPECT_EQ(host->runtime()->framesRun, 2u) << "a pending frame runs first";
}

// A 4 by 4 scene gives 64 bytes. With alpha 128 the colour is stored premultiplied and converted
// back, so rounding can move a channel by one.
TEST_F(WindowHostTest, CaptureGivesStraightColours) {
  painted = solidScene(4, 4, {100, 50, 0, 128});
  attach();
  const CapturedFrame c = conn->Capture();
  ASSERT_EQ(c.RGBA.size(), 64u);
  EXPECT_NEAR(c.RGBA[0], 100, 1);
  EXPECT_NEAR(c.RGBA[1], 50, 1);
  EXPECT_EQ(c.RGBA[3], 128);
}

// A renewed surface is reported as unhandled and detaches the renderer. The next frame attaches
// the same renderer again, so made stays 1, and the first-frame notice comes a second time while
// Ready is not repeated.
TEST_F(WindowHostTest, ARenewedSurfaceParksTheRendererAndShowsItsFirstFrameAgain) {
  attach();
  frame();
  drain();
  SurfaceEvent renew;
  renew.Kind = SurfaceEventKind::kSurfaceRenewed;
  EXPECT_FALSE(conn->Event(renew));
  EXPECT_EQ(lab.detaches, 1);
  frame();
  drain();
  EXPECT_EQ(lab.attaches, 1);
  EXPECT_EQ(lab.made, 1) << "the parked renderer is used again";
  EXPECT_EQ(surface.firstFrames, 2);
  EXPECT_EQ(readies, 1);
}

TEST_F(WindowHostTest, AChangedGpuAnswerInvalidatesTheWindow) {
  attach();
  bool answer = false;
  // Records what drawnOnGPU answers while painting. The first frame answers false and causes the
  // only invalidation, once a renderer has drawn; the second frame answers true without another
  // invalidation.
  host->runtime()->paintStep = [&](engine& rt, bool) {
    answer = host->drawnOnGPU();
    rt.paintedScene = &painted;
  };
  frame();
  EXPECT_FALSE(answer) << "no renderer before the first present";
  EXPECT_EQ(invalidations, 1);
  frame();
  EXPECT_TRUE(answer);
  EXPECT_EQ(invalidations, 1);
}

}  // namespace
}  // namespace weft::ui
