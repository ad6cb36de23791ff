// Whether an Edge WebView2 Runtime can be used by this process.
#pragma once

namespace weft {

// True when an earlier attempt to create the web-view environment
// succeeded, false when it failed; otherwise asks the platform (a loader DLL
// next to the executable, or an installed runtime). Any thread.
bool WebViewAvailable();

}  // namespace weft
