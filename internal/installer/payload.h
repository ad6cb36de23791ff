// Payload extraction in two phases. Phase 1 streams the archive out of the
// setup file into a private staging directory inside the install directory,
// validating every name. Phase 2 (swap.h) swaps the staged files into place
// one by one, moving each existing file into a backup directory first; if any
// step fails, every step done so far is undone in reverse, so an update
// either completes or leaves the previous installation as it was. A journal
// written before phase 2 carries that promise across a killed process: the
// next run finishes or undoes the swap (recovery.h).
//
// Clean-up on return: the swap journal goes first (swap.h), then the backup
// and the staging directory, the latter two only once the journal is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/root.h"
#include "internal/installer/bundle.h"
#include "internal/installer/swap.h"

namespace lumio::installer {

// After every chunk written to staging: decompressed file bytes so far, the
// bundle's InstalledSize, and the archive path of the file being written.
using ExtractProgress =
    std::function<void(int64_t done, int64_t total, const std::string& cleanRel)>;
// Called once with every staged file's archive path after the archive has
// been read and before the swap starts; an error aborts before anything at a
// target is touched.
using BeforeSwap = std::function<base::Status(const std::vector<std::string>& cleanRels)>;
base::Status extractTo(const Bundle& bundle, base::Root& root, const ExtractProgress& progress,
                       const BeforeReplace& beforeReplace);
// The full form: `beforeSwap` may be empty; `rename` replaces the default move
// (tests inject failures with it); `crashAfter` stops the swap dead after a
// chosen step, leaving everything as a killed process would (tests only).
struct ExtractHooks {
  BeforeSwap beforeSwap;
  RootRename rename = renameInRootWithRetry;
  CrashHook crashAfter;
};
base::Status extractTo(const Bundle& bundle, base::Root& root, const ExtractProgress& progress,
                       const BeforeReplace& beforeReplace, const ExtractHooks& hooks);

}  // namespace lumio::installer
