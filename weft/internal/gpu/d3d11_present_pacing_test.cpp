// Held presents in the Direct3D 11 renderer and the frame-cost queries. The
// frame-latency object is a semaphore the test releases when "the display
// took a frame" (Wine's swap chains offer none). Presents are counted
// through the device seam.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "base/file.h"
#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/d3d11_frame_cost.h"
#include "weft/internal/gpu/d3d11_renderer.h"
#include "weft/internal/gpu/d3d11_test_window.h"
#include "weft/internal/gpu/renderer.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu {
namespace {

using namespace std::chrono_literals;

// Closures posted to the "main thread": kept until the test runs them.
class postQueue : public std::enable_shared_from_this<postQueue> {
 public:
  PostFn fn() {
    return [self = shared_from_this()](std::function<void()> f) {
      std::lock_guard<std::mutex> lock(self->mu_);
      self->q_.push_back(std::move(f));
      self->cv_.notify_all();
    };
  }
  // Runs what was posted, first waiting up to `wait` for something to be.
  // Answers how many closures ran.
  int run(std::chrono::milliseconds wait) {
    std::deque<std::function<void()>> now;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait_for(lock, wait, [this] { return !q_.empty(); });
      now.swap(q_);
    }
    for (auto& f : now) f();
    return int(now.size());
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

// A one-shot flag raised from any thread.
class signal {
 public:
  std::function<void()> raiser() {
    return [this] {
      std::lock_guard<std::mutex> lock(mu_);
      raised_ = true;
      cv_.notify_all();
    };
  }
  bool wait(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, d, [this] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

scene::Scene frame(int n) {
  scene::Scene s;
  s.Width = 64, s.Height = 48;
  s.Clear = {255, 255, 255, 255};
  scene::Op op;
  op.Rect = {float(4 + n), 8, 30, 20};
  op.Color = {200, uint8_t(10 * n), 0, 255};
  s.Ops.push_back(op);
  return s;
}

class PresentPacingD3D11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    DeviceSeam seam;
    seam.Present = [this](HRESULT hr) {
      presents_++;
      return failPresents_ ? DXGI_ERROR_DEVICE_REMOVED : hr;
    };
    SetDeviceSeam(seam);
    // Like a swap chain's object with a latency of one frame: signalled
    // once, taken by each present.
    display_ = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    SetLatencySeam(display_);
  }
  void TearDown() override {
    if (renderer_) renderer_->Release();
    SetLatencySeam(nullptr);
    SetDeviceSeam({});
    CloseHandle(display_);
  }
  // The display took the frame on screen.
  void displayTook() { ReleaseSemaphore(display_, 1, nullptr); }

  // A renderer that posts to `posted_`, with its first frame presented.
  void start() {
    auto r = NewD3D11Renderer(window_.native());
    ASSERT_TRUE(r) << r.error().Message();
    renderer_ = std::move(*r);
    dynamic_cast<postingRenderer&>(*renderer_).SetPost(posted_->fn());
    auto st = renderer_->Render(frame(0));
    ASSERT_TRUE(st) << st.error().Message();
    ASSERT_EQ(presents_, 1);
  }
  std::string info() { return dynamic_cast<frameInfoRenderer&>(*renderer_).FrameInfo(); }

  testing::testWindow window_;
  HANDLE display_ = nullptr;
  bool failPresents_ = false;
  int presents_ = 0;
  std::shared_ptr<postQueue> posted_ = std::make_shared<postQueue>();
  std::unique_ptr<gpuRenderer> renderer_;
};

TEST_F(PresentPacingD3D11Test, AHeldFrameIsPresentedByThePostedClosureAndThenWakesTheRuntime) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(renderer_->Render(frame(1)));
  EXPECT_EQ(presents_, 1);
  EXPECT_NE(info().find("; held until the display takes it; "), std::string::npos) << info();
  // A newer frame replaces the held one.
  ASSERT_TRUE(renderer_->Render(frame(2)));
  EXPECT_EQ(presents_, 1);
  // The frame runtime waits until the held frame is out.
  auto& waiter = dynamic_cast<displayWaiter&>(*renderer_);
  signal woken;
  EXPECT_FALSE(waiter.Ready(woken.raiser()));
  EXPECT_EQ(posted_->run(0ms), 0);
  displayTook();
  ASSERT_GE(posted_->run(5s), 1);
  EXPECT_EQ(presents_, 2);
  EXPECT_EQ(info().rfind("Direct3D 11", 0), 0u) << info();
  EXPECT_NE(info().find("; held, then presented; "), std::string::npos) << info();
  EXPECT_TRUE(woken.wait(5s));
}

TEST_F(PresentPacingD3D11Test, TheFrameAWaitWokeIsPresentedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto& waiter = dynamic_cast<displayWaiter&>(*renderer_);
  signal woken;
  EXPECT_FALSE(waiter.Ready(woken.raiser()));
  displayTook();
  ASSERT_TRUE(woken.wait(5s));
  // The wait took the display's signal; the frame it woke uses it.
  ASSERT_TRUE(renderer_->Render(frame(1)));
  EXPECT_EQ(presents_, 2);
  EXPECT_NE(info().find("; presented at once; "), std::string::npos) << info();
}

TEST_F(PresentPacingD3D11Test, ReleaseDropsTheHeldFrame) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(renderer_->Render(frame(1)));
  renderer_->Release();
  displayTook();
  // Nothing is posted after the release; a present posted just before it
  // would find nothing to present.
  posted_->run(200ms);
  EXPECT_EQ(presents_, 1);
}

TEST_F(PresentPacingD3D11Test, ALostDeviceWhileHoldingIsReportedByTheNextRender) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(renderer_->Render(frame(1)));
  failPresents_ = true;
  displayTook();
  ASSERT_GE(posted_->run(5s), 1);
  auto st = renderer_->Render(frame(2));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "d3d11: present failed: 0x887a0005");
  EXPECT_FALSE(renderer_->Render(frame(3)).has_value());
}

TEST_F(PresentPacingD3D11Test, UncappedFramesAreNeverHeld) {
  ASSERT_TRUE(base::Setenv("WEFT_UNCAPPED", "1"));
  start();
  ASSERT_TRUE(base::Setenv("WEFT_UNCAPPED", ""));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(renderer_->Render(frame(1)));
  EXPECT_EQ(presents_, 2);
  EXPECT_NE(info().find("; presented at once; uncapped, next frame at once; "), std::string::npos)
      << info();
}

TEST(FrameCostTest, ReadsTheQueriesAFrameLaterAndHasNoCostWithoutThem) {
  frameCost none;
  EXPECT_FALSE(none.Init(nullptr));
  EXPECT_FALSE(none.Available());
  EXPECT_FALSE(none.Latest(nullptr));

  auto dev = AcquireDevice(nullptr);
  ASSERT_TRUE(dev) << dev.error().Message();
  ID3D11DeviceContext* ctx = (*dev)->Context.Get();
  frameCost cost;
  ASSERT_TRUE(cost.Init((*dev)->Device.Get()));
  EXPECT_TRUE(cost.Available());
  EXPECT_FALSE(cost.Latest(ctx));  // nothing measured yet
  std::optional<int64_t> got;
  // More frames than sets of queries: frames whose sets are all in flight
  // go unmeasured instead of waiting.
  for (int i = 0; i < 200 && !got; i++) {
    cost.Begin(ctx);
    cost.End(ctx);
    ctx->Flush();
    got = cost.Latest(ctx);
    if (!got) Sleep(5);
  }
  ASSERT_TRUE(got);
  EXPECT_GE(*got, 0);
  cost.Release();
  EXPECT_FALSE(cost.Available());
  ReleaseDevice(*dev);
}

}  // namespace
}  // namespace weft::gpu
