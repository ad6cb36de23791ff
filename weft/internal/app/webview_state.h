// The process's record of web-view environment creation, which
// WebViewAvailable answers from once it is set.
#pragma once

namespace weft {

// Records the outcome of creating the web-view environment (web windows).
void noteWebViewEnvironment(bool created);

// Forgets the recorded outcome (tests).
void resetWebViewForTesting();

}  // namespace weft
