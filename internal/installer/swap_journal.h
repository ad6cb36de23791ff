// The swap journal: what a file swap is about to do, written durably into the
// install directory before the swap touches anything there and removed once
// the swap is over (completed, or rolled back with every old file restored).
// A journal found at the start of a later run therefore means that run was
// killed mid-swap, and says how to bring the directory back to one version
// (recovery.h).
//
// Format: compact JSON, {"stage": name, "backup": name, "dirs": [...],
// "entries": [{"path": cleanRel, "old": bool}, ...]}; paths "/"-separated and
// relative to the install directory, entries in swap order (entry i's old
// file is backed up as "<backup>/<i>.bak").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/root.h"

namespace lumio::installer {

struct SwapJournal {
  struct Entry {
    std::string path;     // archive form ("/"-separated), as the manifest records it
    bool hadOld = false;  // something existed at the target before the swap
    bool operator==(const Entry&) const = default;
  };
  std::string stageDir;           // top-level name of the staging directory
  std::string backupDir;          // top-level name of the backup directory
  std::vector<std::string> dirs;  // directories the swap creates, parents first
  std::vector<Entry> entries;

  bool operator==(const SwapJournal&) const = default;
};

// Replaces the journal atomically and flushes it to stable storage.
base::Status writeSwapJournal(base::Root& root, const SwapJournal& journal);
// nullopt when there is no journal. A journal that cannot be decoded, or
// that names a staging or backup directory the setup would not have made or
// a path that is not a valid install path, is an error.
base::Result<std::optional<SwapJournal>> readSwapJournal(base::Root& root);
// The error (through wrapping) for a journal that cannot be decoded.
const base::Error& ErrBadSwapJournal();
// Removes the journal; a missing journal is no error.
base::Status removeSwapJournal(base::Root& root);

}  // namespace lumio::installer
