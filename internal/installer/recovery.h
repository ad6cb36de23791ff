// Recovery of an interrupted run. Every setup run that works in an install
// directory (install, update, uninstall; silent or not) calls
// recoverInstallDir right after opening it, before doing anything else.
//
// Steps, numbered the same in recovery.cpp:
//   1. Read the swap journal (swap_journal.h). None: go to 4. A damaged one
//      is removed (nothing can be learnt from it) and recovery goes to 4.
//   2. Decide the direction. Forward when the swap had placed every new file
//      (the staging directory is there, holds none of the entries, and every
//      target exists): nothing to move. Otherwise back, entry by entry from
//      the last: an old file still in the backup directory is moved onto its
//      target; a target that had no old file and whose new file had left the
//      staging directory is deleted; then the directories the swap created
//      are removed if empty.
//   3. Remove the journal. If any old file could not be moved back, stop
//      here with the error: the journal, the staging and the backup
//      directory stay for the next attempt.
//   4. Remove every leftover the setup creates while it works
//      (setup_names.h: staging and backup directories, temporary files of
//      the manifest, the journal and the uninstaller copy), best effort.
//
// Only names the setup itself creates are touched, all through the confined
// install root. Afterwards the directory holds exactly one version: the one
// before the interrupted swap, or the one it was installing.
// Thread: the caller's. Failure: "恢复中断的安装失败：%w".
#pragma once

#include "base/error.h"
#include "base/root.h"
#include "internal/installer/swap.h"

namespace lumio::installer {

base::Status recoverInstallDir(base::Root& root, const RootRename& rename = renameInRootWithRetry);

}  // namespace lumio::installer
