// Media Foundation exists only on Windows: elsewhere there is no HEVC
// decoder to find, and the start is "tried" once like on Windows so the
// callers' once-only behaviour is the same.
#include <atomic>
#include <mutex>
#include <thread>

#include "internal/media/hevc.h"

namespace lumio::media {
namespace {
std::atomic<int> g_startAttempts{0};
}  // namespace

void runInMTA(const std::function<void()>& fn) { std::thread(fn).join(); }

base::Status ensureMF() {
  static std::once_flag once;
  static base::Status outcome;
  std::call_once(once, [] {
    ++g_startAttempts;
    outcome = base::Fail("media: Media Foundation is not available on this system");
  });
  return outcome;
}

int mfStartAttempts() { return g_startAttempts; }

bool mfDecoderInstalled(const mfGUID&) {
  (void)ensureMF();
  return false;
}

bool HasHEVCDecoder() {
  bool found = false;
  runInMTA([&found] { found = mfDecoderInstalled(kMFVideoFormatHEVC); });
  return found;
}

}  // namespace lumio::media
