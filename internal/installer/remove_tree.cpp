/*
 * Deletes a path inside a base::Root depth-first, removing each directory's children before the
 * directory itself, and keeps going past failures so that as much as possible is removed.
 */
#include "internal/installer/remove_tree.h"

#include "base/file.h"
#include "base/path.h"

namespace lumio::installer {

base::Status removeTree(base::Root& root, std::string_view rel) {
  auto info = root.Lstat(rel);
  if (!info) return base::IsNotExist(info.error()) ? base::Status{} : base::Fail(info.error());
  base::Status first;
  if (info->type == base::FileType::kDir) {
    auto names = root.ListDir(rel);
    if (!names) return base::Fail(names.error());
    for (const auto& n : *names) {
      auto st = removeTree(root, base::path::Join(rel, n));
      // `first` starts as success and is set only once, so the error returned is the earliest one;
      // later errors are dropped, but removal still goes on.
      if (!st && first) first = st;
    }
  }
  if (auto st = root.Remove(rel); !st && !base::IsNotExist(st.error()) && first) first = st;
  return first;
}

}  // namespace lumio::installer
