#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "internal/media/hevc.h"

namespace lumio::media {
namespace {

TEST(RunInMTATest, RunsOnAnotherThreadAndWaits) {
  std::thread::id ran;
  std::atomic<bool> done{false};
  runInMTA([&] {
    ran = std::this_thread::get_id();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
  });
  EXPECT_TRUE(done);
  EXPECT_NE(ran, std::this_thread::get_id());
}

// Neither this machine nor Wine has an HEVC decoder; Media Foundation is
// started (or found missing) once, however many callers ask.
TEST(HasHEVCDecoderTest, AnswersFalseAndStartsOnce) {
  std::vector<std::jthread> callers;
  std::atomic<int> yes{0};
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      for (int k = 0; k < 3; ++k) yes += HasHEVCDecoder() ? 1 : 0;
    });
  }
  callers.clear();
  EXPECT_EQ(yes, 0);
  EXPECT_FALSE(HasHEVCDecoder());
  EXPECT_EQ(mfStartAttempts(), 1);
  EXPECT_EQ(ensureMF().has_value(), ensureMF().has_value());
  EXPECT_EQ(mfStartAttempts(), 1);
}

}  // namespace
}  // namespace lumio::media
