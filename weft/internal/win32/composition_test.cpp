/*
 * Drives composition through a scripted fake system, clock and clients. The tests check lazy
 * creation, back-off after failures, the WARP log, loss on removal, stale removal reports, a retry
 * timer that only moves earlier, and which clients recompose redraws.
 */
#include "weft/internal/win32/composition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace weft::win32 {
namespace {

struct fakeDevice : compositionDevice {
  bool warp = false, gone = false;
  // Points at the owning fakeSystem's flag, so an invalidation stays visible after the device is
  // destroyed.
  bool* invalidated;
  explicit fakeDevice(bool* inv) : invalidated(inv) {}
  bool software() override { return warp; }
  bool removed() override { return gone; }
  void invalidateLease() override { *invalidated = true; }
};

// A scripted system: a clock the test moves, creation that fails, succeeds
// or lands on WARP, and a record of timers and log lines.
struct fakeSystem : compositionSystem {
  // A nonzero start keeps every computed retry time nonzero, so none of them can be mistaken for
  // retryAt's unarmed value 0.
  int64_t clock = 10000;
  enum class Make { kFail, kGpu, kWarp } make = Make::kGpu;
  int creates = 0;
  std::vector<uint64_t> ids;
  fakeDevice* last = nullptr;
  bool invalidated = false;
  std::vector<int64_t> timers;  // delays given to setTimer
  int kills = 0;
  std::vector<std::string> logs;

  base::Result<std::unique_ptr<compositionDevice>> create(uint64_t id) override {
    ++creates;
    if (make == Make::kFail) return base::Fail("DCompositionCreateDevice: 0x80004001");
    auto d = std::make_unique<fakeDevice>(&invalidated);
    d->warp = make == Make::kWarp;
    last = d.get();
    ids.push_back(id);
    return std::unique_ptr<compositionDevice>(std::move(d));
  }
  int64_t now() override { return clock; }
  void setTimer(int64_t delay) override { timers.push_back(delay); }
  void killTimer() override { ++kills; }
  void log(const std::string& line) override { logs.push_back(line); }
};

struct fakeClient : compositionClient {
  int freed = 0, redrawn = 0;
  void freeCompositor() override { ++freed; }
  void redraw() override { ++redrawn; }
};

TEST(CompositionTest, TheDeviceIsMadeOnFirstNeedAndKept) {
  fakeSystem sys;
  composition comp(sys);
  EXPECT_EQ(sys.creates, 0);
  EXPECT_EQ(comp.deviceId(), 0u);
  compositionDevice* d = comp.device();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(comp.device(), d);
  EXPECT_EQ(sys.creates, 1);
  EXPECT_EQ(comp.deviceId(), 1u);
  EXPECT_TRUE(sys.logs.empty());
}

TEST(CompositionTest, FailuresLogOnceEachAndBlockAttemptsWithBackoff) {
  fakeSystem sys;
  sys.make = fakeSystem::Make::kFail;
  composition comp(sys);
  // Failure k blocks for backoff(k-1), which doubles from 1000 until the 60000 cap is reached at
  // the seventh failure.
  const int64_t waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  int failures = 0;
  for (int64_t w : waits) {
    const int64_t start = sys.clock;
    EXPECT_EQ(comp.device(), nullptr);
    ++failures;
    // Blocked attempts neither try nor log.
    sys.clock = start + w - 1;
    EXPECT_EQ(comp.device(), nullptr);
    EXPECT_EQ(sys.creates, failures);
    sys.clock = start + w;
  }
  ASSERT_EQ(sys.logs.size(), std::size(waits));
  EXPECT_EQ(sys.logs[0], "weft: no DirectComposition: DCompositionCreateDevice: 0x80004001");
  sys.make = fakeSystem::Make::kGpu;
  EXPECT_NE(comp.device(), nullptr);
  // A success resets the failure count, so the next failure would wait 1 s again.
  EXPECT_EQ(comp.retry().failures, 0);
}

TEST(CompositionTest, AWarpDeviceSaysSo) {
  fakeSystem sys;
  sys.make = fakeSystem::Make::kWarp;
  composition comp(sys);
  ASSERT_NE(comp.device(), nullptr);
  EXPECT_EQ(sys.logs,
            std::vector<std::string>{"weft: DirectComposition draws with WARP, without the GPU"});
}

TEST(CompositionTest, RemovalOfTheCurrentDeviceLosesItAndRetriesWithBackoff) {
  // Whether the lease is invalidated follows the device's own report.
  for (bool gone : {true, false}) {
    SCOPED_TRACE(gone);
    fakeSystem sys;
    composition comp(sys);
    fakeClient a, b;
    comp.join(&a);
    comp.join(&b);
    ASSERT_NE(comp.device(), nullptr);
    sys.last->gone = gone;
    comp.removed(comp.deviceId());
    EXPECT_EQ(comp.deviceId(), 0u);
    EXPECT_EQ(a.freed, 1);
    EXPECT_EQ(b.freed, 1);
    EXPECT_EQ(sys.invalidated, gone);
    EXPECT_EQ(sys.logs, std::vector<std::string>{
                            "weft: DirectComposition failed, starting over: the GPU device was "
                            "removed"});
    EXPECT_EQ(sys.timers, std::vector<int64_t>{0});  // the first loss retries at once

    // The next device is lost too: then the retry waits 2 s.
    comp.recompose();
    ASSERT_NE(comp.device(), nullptr);
    comp.removed(comp.deviceId());
    // Now losses is 2, so the wait is backoff(1) = 2000. The timer was unarmed, so it is set.
    EXPECT_EQ(sys.timers, (std::vector<int64_t>{0, 2000}));
  }
}

TEST(CompositionTest, RemovalOfAnOldDeviceIsIgnored) {
  fakeSystem sys;
  composition comp(sys);
  fakeClient a;
  comp.join(&a);
  ASSERT_NE(comp.device(), nullptr);
  const uint64_t first = comp.deviceId();
  // A direct loss rather than a removal report. The next device made gets id 2.
  comp.lose(base::Error::New("commit failed"));
  ASSERT_NE(comp.device(), nullptr);
  // first is 1 and the current id is 2, so nothing is freed or logged a second time.
  comp.removed(first);  // the old device's watch reports late
  EXPECT_NE(comp.deviceId(), 0u);
  EXPECT_EQ(a.freed, 1);
  EXPECT_EQ(sys.logs.size(), 1u);
}

TEST(CompositionTest, TheRetryTimerOnlyMovesEarlier) {
  fakeSystem sys;
  composition comp(sys);
  fakeClient a;
  comp.join(&a);
  ASSERT_NE(comp.device(), nullptr);
  comp.lose(base::Error::New("x"));  // at once
  comp.recompose();
  ASSERT_NE(comp.device(), nullptr);
  comp.lose(base::Error::New("x"));  // second loss: 2 s
  // retryAt is now clock + 2000.
  ASSERT_EQ(sys.timers.back(), 2000);
  // A creation failure blocks for 1 s: the timer moves to that.
  sys.make = fakeSystem::Make::kFail;
  // The failure sets composeAt to clock + 1000 and flags a. arm finds 1000 earlier than the armed
  // 2000 and re-arms.
  EXPECT_EQ(comp.device(&a), nullptr);
  EXPECT_EQ(sys.timers.back(), 1000);
  // Asking again while blocked arms nothing later.
  sys.clock += 500;
  const size_t armed = sys.timers.size();
  EXPECT_EQ(comp.device(&a), nullptr);
  EXPECT_EQ(sys.timers.size(), armed);
}

TEST(CompositionTest, RecomposeRedrawsOnlyClientsThatLostTheirCompositor) {
  fakeSystem sys;
  composition comp(sys);
  fakeClient before, after;
  comp.join(&before);
  ASSERT_NE(comp.device(), nullptr);
  comp.lose(base::Error::New("x"));
  // Joins with its lost flag clear, so recompose skips it.
  comp.join(&after);  // made after the loss: it never lost anything
  comp.recompose();
  // Each recompose first kills the timer, whatever it then does.
  EXPECT_EQ(sys.kills, 1);
  EXPECT_EQ(before.redrawn, 1);
  EXPECT_EQ(after.redrawn, 0);
  // No flag is set any more, so this call only kills the timer again.
  comp.recompose();  // redrawn once per loss
  EXPECT_EQ(before.redrawn, 1);
}

TEST(CompositionTest, RecomposeWhileBlockedWaitsAndAClientThatFoundNoDeviceIsRedrawnLater) {
  fakeSystem sys;
  sys.make = fakeSystem::Make::kFail;
  composition comp(sys);
  fakeClient a;
  comp.join(&a);
  // The failure blocks creation until clock + 1000 and arms a 1000 ms timer for the flagged
  // client.
  EXPECT_EQ(comp.device(&a), nullptr);
  EXPECT_EQ(sys.timers.back(), 1000);
  sys.clock += 400;  // the timer fired early
  comp.recompose();
  // fire finds clock + 400 below composeAt and re-arms for 1000 - 400 = 600 ms. The flag is kept.
  EXPECT_EQ(sys.timers.back(), 600);
  EXPECT_EQ(a.redrawn, 0);
  sys.clock += 600;
  comp.recompose();
  // The block has ended, so fire returns 0 and the flagged client is redrawn. Making the device is
  // left to that redraw.
  EXPECT_EQ(a.redrawn, 1);
}

}  // namespace
}  // namespace weft::win32
