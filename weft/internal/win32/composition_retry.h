// When the shared DirectComposition device may be made again. Creation
// failures block new attempts for 1 s × 2^min(failures, 6), at most 60 s
// (the first failure waits 1 s); a lost device is retried at once after the
// first loss, then after 1 s × 2^min(losses − 1, 6), at most 60 s. The
// retry timer only ever moves earlier. Times are milliseconds on a
// monotonic clock; main thread only.
#pragma once

#include <cstdint>

namespace weft::win32 {

struct compositionRetry {
  int failures = 0;       // creation failures since the last success
  int losses = 0;         // devices lost
  int64_t composeAt = 0;  // no creation attempt before this
  int64_t retryAt = 0;    // the armed retry timer; 0 when none

  static int64_t backoff(int n);

  bool mayCreate(int64_t now) const { return now >= composeAt; }
  void created() { failures = 0; }
  void failed(int64_t now);
  // A device was lost: answers when the retry timer must fire.
  int64_t lost(int64_t now);
  // The retry timer fired: answers 0 when the retry runs now, else the time
  // to arm the timer for (creation is still blocked).
  int64_t fire(int64_t now);
};

}  // namespace weft::win32
