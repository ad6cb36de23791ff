/*
 * Tests the progress line. A table of snapshots checks Format's exact text across the estimating,
 * rate, compression, finishing and done cases. A second test drives Update with a fake clock into
 * an in-memory stream and counts redraws. PackProgress is filled positionally as bytes read, total
 * bytes, files read, total files, bytes written.
 */
#include "tools/lumio-pack/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace lumio::pack {
namespace {

TEST(ProgressLineTest, Format) {
  constexpr uint64_t kMB = 1 << 20;
  struct Case {
    PackProgress p;
    double elapsed;
    bool done;
    const char* want;
  } cases[] = {
      {{0, 1024 * kMB, 0, 5000, 0},
       0.1,
       false,
       "packing 0%: 0 B of 1.0 GB, 0 of 5000 files, estimating"},
      {{256 * kMB, 1024 * kMB, 1200, 5000, 64 * kMB},
       4.0,
       false,
       "packing 25%: 256.0 MB of 1.0 GB, 1200 of 5000 files, 64.0 MB/s, compressed to 25%, 12 s "
       "left"},
      {{10 * kMB, 1024 * kMB, 3, 5000, 0},
       2.0,
       false,
       "packing 0%: 10.0 MB of 1.0 GB, 3 of 5000 files, 5.0 MB/s, 3:23 left"},
      {{kMB, 8000 * kMB, 1, 9, 0},
       1.0,
       false,
       "packing 0%: 1.0 MB of 7.8 GB, 1 of 9 files, 1.0 MB/s, 2:13:19 left"},
      {{1024 * kMB, 1024 * kMB, 5000, 5000, 512 * kMB},
       8.0,
       false,
       "packing 100%: 1.0 GB of 1.0 GB, 5000 of 5000 files, 128.0 MB/s, compressed to 50%, "
       "finishing"},
      {{1024 * kMB, 1024 * kMB, 5000, 5000, 512 * kMB},
       70.2,
       true,
       "packing 100%: 1.0 GB of 1.0 GB, 5000 of 5000 files, 14.6 MB/s, compressed to 50%, done in "
       "1:11"},
      {{0, 0, 0, 0, 0}, 1.0, true, "packing 100%: 0 B of 0 B, 0 of 0 files, done in 1 s"},
  };
  // Worked cases: 1014 MB left at 5 MB/s is 202.8 s, rounded up to 203 s, shown as 3:23; the done
  // case has 1 GB over 70.2 s, about 14.6 MB/s, and ceil(70.2) = 71 s, shown as 1:11.
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine::Format(c.p, c.elapsed, c.done), c.want);
  }
}

TEST(ProgressLineTest, RedrawsInPlaceAtMostFiveTimesASecond) {
  char* text = nullptr;
  size_t len = 0;
  // open_memstream gathers the output in a growing buffer; text and len are read only after
  // fclose.
  std::FILE* out = open_memstream(&text, &len);
  ASSERT_NE(out, nullptr);
  // The clock starts at the epoch and the loop advances it; the lambda captures t by reference, so
  // each Update sees the current value.
  auto t = ProgressLine::Clock::time_point{};
  {
    ProgressLine line(out, [&] { return t; });
    PackProgress p{0, 100, 0, 2, 0};
    for (int ms = 0; ms <= 1000; ms += 50) {  // 21 reports
      t = ProgressLine::Clock::time_point{} + std::chrono::milliseconds(ms);
      p.bytesRead = static_cast<uint64_t>(ms / 10);
      line.Update(p);
    }
    line.Finish();
  }
  std::fclose(out);
  std::string s(text, len);
  std::free(text);
  size_t draws = 0;
  // Each draw, including Finish, starts with a carriage return, so counting them counts draws.
  for (char c : s) draws += c == '\r';
  EXPECT_EQ(draws, 6u + 1u);  // at 0, 200, ..., 1000 ms, and the last line
  // The last report is 100 of 100 bytes at exactly one second, hence 100 B/s and a done time of 1
  // s.
  EXPECT_TRUE(
      s.ends_with("packing 100%: 100 B of 100 B, 0 of 2 files, 100 B/s, done in 1 s\033[K\n"))
      << s;
}

}  // namespace
}  // namespace lumio::pack
