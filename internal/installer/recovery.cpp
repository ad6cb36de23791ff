#include "internal/installer/recovery.h"

#include "base/file.h"
#include "base/path.h"
#include "internal/installer/archive_path.h"
#include "internal/installer/remove_tree.h"
#include "internal/installer/setup_names.h"
#include "internal/installer/swap_journal.h"

namespace lumio::installer {

namespace {

bool exists(base::Root& root, const std::string& rel) { return root.Lstat(rel).has_value(); }

// 2. Every new file in place: the swap had completed.
bool swapCompleted(base::Root& root, const SwapJournal& j, const std::vector<std::string>& local) {
  auto stage = root.Lstat(j.stageDir);
  if (!stage || stage->type != base::FileType::kDir) return false;
  for (const auto& target : local) {
    if (exists(root, base::path::Join(j.stageDir, target)) || !exists(root, target)) return false;
  }
  return true;
}

// 2. Undo the swap; the first failure to move an old file back is returned
// after everything else has been undone.
base::Status rollBack(base::Root& root, const SwapJournal& j, const std::vector<std::string>& local,
                      const RootRename& rename) {
  base::Status first;
  for (size_t i = j.entries.size(); i-- > 0;) {
    const std::string& target = local[i];
    const std::string backup = base::path::Join(j.backupDir, std::to_string(i) + ".bak");
    if (exists(root, backup)) {
      if (auto st = rename(root, backup, target); !st && first) first = st;
    } else if (!j.entries[i].hadOld && !exists(root, base::path::Join(j.stageDir, target))) {
      // A file that had no predecessor and had been placed (or was being
      // deleted by the interrupted rollback).
      if (auto st = root.Remove(target); !st && !base::IsNotExist(st.error()) && first) {
        first = st;
      }
    }
  }
  for (size_t i = j.dirs.size(); i-- > 0;) {
    (void)root.Remove(base::path::FromSlash(j.dirs[i]));  // only when empty
  }
  return first;
}

}  // namespace

base::Status recoverInstallDir(base::Root& root, const RootRename& rename) {
  auto fail = [](const base::Error& e) {
    return base::Fail(base::Wrap("恢复中断的安装失败：", e));
  };
  // 1. The journal.
  auto journal = readSwapJournal(root);
  if (!journal && !base::Is(journal.error(), ErrBadSwapJournal())) return fail(journal.error());
  if (journal && *journal) {
    const SwapJournal& j = **journal;
    std::vector<std::string> local;
    local.reserve(j.entries.size());
    for (const auto& e : j.entries) local.push_back(*localizeArchivePath(e.path));
    // 2. Forward or back.
    if (!swapCompleted(root, j, local)) {
      if (auto st = rollBack(root, j, local, rename); !st) return fail(st.error());
    }
  }
  // 3. The journal goes before the directories it describes.
  if (auto st = removeSwapJournal(root); !st) return fail(st.error());

  // 4. Leftovers.
  auto names = root.ListDir(".");
  if (!names) return {};  // nothing to clean that can be seen
  for (const auto& name : *names) {
    if (isSetupLeftoverName(name)) (void)removeTree(root, name);
  }
  return {};
}

}  // namespace lumio::installer
