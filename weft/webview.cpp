/*
 * Caches the result of creating the web-view environment in a process-wide atomic, so later
 * availability checks answer from it instead of asking the backend again.
 */
#include "weft/webview.h"

#include <atomic>

#include "weft/app.h"
#include "weft/internal/app/app_internals.h"
#include "weft/internal/app/webview_state.h"

namespace weft {
namespace {

// 0 = never attempted, 1 = created, 2 = failed.
std::atomic<int> environment{0};

}  // namespace

bool WebViewAvailable() {
  switch (environment.load()) {
    case 1:
      return true;
    case 2:
      return false;
    default:
      // Used only while no creation attempt has been recorded.
      return appInternals::backend().WebViewAvailable();
  }
}

void noteWebViewEnvironment(bool created) { environment.store(created ? 1 : 2); }

void resetWebViewForTesting() { environment.store(0); }

}  // namespace weft
