/*
 * Retries a rename while Windows reports short-lived conflicts. retryTransient holds the loop and
 * takes the attempt and the wait as callbacks, so tests can run it without sleeping.
 * renameWithRetry binds that loop to base::Rename and a real sleep.
 */
#include "internal/installer/rename.h"

#include <thread>

#include "base/file.h"

namespace lumio::installer {

bool isTransientRenameErr(const base::Error& err) {
  int64_t code = base::OsCode(err, base::OsCodeKind::kWin32);
  return code == 5 || code == 32 || code == 33;
}

base::Status retryTransient(const std::function<base::Status()>& attempt,
                            const std::function<void(std::chrono::milliseconds)>& wait) {
  constexpr int kAttempts = 20;
  base::Status last;
  for (int k = 1; k <= kAttempts; ++k) {
    last = attempt();
    // A success or a non-transient error returns at once. A wait also follows the last failed
    // attempt before the loop ends, so 20 failures mean 20 waits.
    if (last || !isTransientRenameErr(last.error())) return last;
    wait(std::chrono::milliseconds(10 * k));
  }
  return last;
}

base::Status renameWithRetry(const std::string& from, const std::string& to) {
  return retryTransient([&] { return base::Rename(from, to); },
                        [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
}

}  // namespace lumio::installer
