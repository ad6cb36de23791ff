// Payload extraction in two phases. Phase 1 streams the archive out of the
// setup file into a private staging directory inside the install directory,
// validating every name. Phase 2 swaps the staged files into place one by one,
// moving each existing file into a backup directory first; if any step fails,
// every step done so far is undone in reverse, so an update either completes
// or leaves the previous installation as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/root.h"
#include "internal/installer/bundle.h"

namespace lumio::installer {

// After every chunk written to staging: decompressed file bytes so far, the
// bundle's InstalledSize, and the archive path of the file being written.
using ExtractProgress =
    std::function<void(int64_t done, int64_t total, const std::string& cleanRel)>;
// Called once per staged file before anything at its target is touched; an
// error aborts (and rolls back) the swap.
using BeforeReplace = std::function<base::Status(const std::string& cleanRel)>;
// Called once with every staged file's archive path after the archive has
// been read and before the swap starts; an error aborts before anything at a
// target is touched.
using BeforeSwap = std::function<base::Status(const std::vector<std::string>& cleanRels)>;
// Moves a file within the install root, replacing the target. The swap and its
// rollback make every move through this; tests replace it to inject failures.
using RootRename =
    std::function<base::Status(base::Root& root, std::string_view from, std::string_view to)>;

// The default move: Root::Rename retried on sharing violations like renameWithRetry.
base::Status renameInRootWithRetry(base::Root& root, std::string_view from, std::string_view to);

base::Status extractTo(const Bundle& bundle, base::Root& root, const ExtractProgress& progress,
                       const BeforeReplace& beforeReplace);
// The full form: `beforeSwap` may be empty; `rename` replaces the default move.
struct ExtractHooks {
  BeforeSwap beforeSwap;
  RootRename rename = renameInRootWithRetry;
};
base::Status extractTo(const Bundle& bundle, base::Root& root, const ExtractProgress& progress,
                       const BeforeReplace& beforeReplace, const ExtractHooks& hooks);

}  // namespace lumio::installer
