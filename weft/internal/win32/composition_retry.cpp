/*
 * Computes back-off waits and updates the retry times on creation failure, device loss and timer
 * firing.
 */
#include "weft/internal/win32/composition_retry.h"

#include <algorithm>

namespace weft::win32 {

int64_t compositionRetry::backoff(int n) {
  // n is clamped to 0..6. n=5 gives 32000 ms, and n=6 gives 64000, which is capped at 60000.
  return std::min<int64_t>(int64_t{1000} << std::clamp(n, 0, 6), 60000);
}

void compositionRetry::failed(int64_t now) {
  composeAt = now + backoff(failures);
  ++failures;
}

int64_t compositionRetry::lost(int64_t now) {
  ++losses;
  const int64_t at = now + (losses == 1 ? 0 : backoff(losses - 1));
  if (retryAt == 0 || at < retryAt) retryAt = at;
  return retryAt;
}

int64_t compositionRetry::fire(int64_t now) {
  retryAt = 0;
  if (mayCreate(now)) return 0;
  retryAt = composeAt;
  return retryAt;
}

}  // namespace weft::win32
