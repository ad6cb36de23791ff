// Phase 2 of extraction: swapping staged files into the install directory.
//
// Steps, numbered the same in swap.cpp:
//   1. Plan: which parent directories are missing and which targets already
//      hold something (an old file to back up). Nothing is changed yet.
//   2. Journal: the plan is written durably (swap_journal.h) so that a run
//      killed from here on can be finished or undone by the next run.
//   3. Undoable steps, in order: create each missing directory; then per
//      entry call beforeReplace, move the old file to "<backup>/<i>.bak",
//      move the staged file onto the target.
//   4. On a failure every step done so far is undone in reverse: placed
//      files are deleted, old files moved back, created directories removed.
//
// Rollback guarantee: after a failure the install directory is as it was
// before the swap, except when an old file cannot be moved back; then the
// backup directory and the journal stay, and the next run (recovery.h)
// retries. swapIn removes the journal when the swap is over; the caller
// removes the backup and staging directories afterwards, but only when the
// journal is gone (a journal always finds them as the swap left them).
//
// Hooks: all moves go through `rename` (tests fail chosen moves), and
// `crashAfter` lets tests stop the swap dead after any step, as a killed
// process would. Thread: the caller's; it takes no locks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/root.h"

namespace lumio::installer {

// One regular file unpacked into the staging directory.
struct stagedEntry {
  std::string cleanRel;  // "/"-separated archive path, as the manifest records it
  std::string target;    // the same path in the platform's form
};

// Moves a file within the install root, replacing the target.
using RootRename =
    std::function<base::Status(base::Root& root, std::string_view from, std::string_view to)>;
// Called once per staged file before anything at its target is touched.
using BeforeReplace = std::function<base::Status(const std::string& cleanRel)>;
// Called with a running count after every step done or undone (1, 2, ...);
// true stops the swap at once, leaving everything on disk as it is.
using CrashHook = std::function<bool(size_t step)>;

// The default move: Root::Rename retried on sharing violations like renameWithRetry.
base::Status renameInRootWithRetry(base::Root& root, std::string_view from, std::string_view to);

struct SwapResult {
  base::Status status;
  // The journal is still on disk (the swap was stopped by the crash hook, an
  // old file could not be moved back, or the journal could not be removed):
  // the staging and backup directories must stay as they are.
  bool keepWorkDirs = false;
};

SwapResult swapIn(base::Root& root, const std::string& stageDir, const std::string& backupDir,
                  const std::vector<stagedEntry>& staged, const BeforeReplace& beforeReplace,
                  const RootRename& rename, const CrashHook& crashAfter);

}  // namespace lumio::installer
