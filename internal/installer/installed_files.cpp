#include "internal/installer/installed_files.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/archive_path.h"
#include "internal/installer/file_identity.h"
#include "internal/installer/icon.h"

namespace lumio::installer {

std::function<base::Result<std::string>()> runningExecutablePath = base::ExecutablePath;

namespace {

// What installers before the manifest placed.
constexpr const char* kFallbackFiles[] = {
    "Lumio.exe",         ".weft-files",     "icon.png",         "icon.svg",
    "bilibili-icon.svg", "douyin-icon.svg", "hongguo-icon.svg", "netease-icon.svg",
};

std::optional<std::vector<std::string>> decodeList(const std::string& text) {
  auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(doc.size());
  for (const auto& v : doc) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

bool hasInstalledFile(base::Root& root, std::string_view name) {
  auto info = root.Lstat(name);
  return info && info->type == base::FileType::kFile;
}

base::Result<std::optional<std::vector<std::string>>> readInstalledFiles(base::Root& root) {
  auto text = root.ReadFile(kManifestName);
  if (text) {
    if (auto list = decodeList(*text)) return list;
  } else if (!base::IsNotExist(text.error())) {
    return base::Fail(text.error());
  }
  if (!hasInstalledFile(root, "Lumio.exe")) return std::optional<std::vector<std::string>>{};
  std::vector<std::string> list;
  for (const char* name : kFallbackFiles) {
    if (hasInstalledFile(root, name)) list.emplace_back(name);
  }
  if (auto icon = versionedIcon(root); !icon.name.empty() && hasInstalledFile(root, icon.name)) {
    list.push_back(icon.name);
  }
  return std::optional(std::move(list));
}

base::Status writeInstalledFiles(base::Root& root, std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  const std::string text = nlohmann::json(list).dump();

  return root.WriteFileAtomic(kManifestName, text, 0644);
}

namespace {

// Removes listed files the way removeInstalledFile does, remembering what it
// learnt about their directories: each directory is checked once (a real
// directory, not a link, and present), and the emptied ones are removed once
// at the end, deepest first, instead of after every file.
class ListedFileRemover {
 public:
  explicit ListedFileRemover(base::Root& root) : root_(root) {}

  base::Status Remove(const std::string& path) {
    auto ok = dirsUsable(base::path::Dir(path));
    if (!ok) return base::Fail(ok.error());
    if (!*ok) return {};
    // Only a regular file goes: a directory or a link under a listed name
    // is left alone, found and removed with one look-up.
    auto found = root_.RemoveRegularFile(path);
    if (!found) return base::Fail(found.error());
    noteRemoved(path, *found);
    return {};
  }

  // Remove for many paths, one result per path in order. The paths are
  // taken a directory at a time, so each directory is opened (and on
  // Windows listed) once rather than once per file.
  std::vector<base::Status> RemoveAll(std::span<const std::string> paths) {
    std::vector<base::Status> out(paths.size());
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<size_t>> byDir;
    for (size_t i = 0; i < paths.size(); ++i) {
      auto [it, added] = byDir.try_emplace(base::path::Dir(paths[i]));
      if (added) order.push_back(it->first);
      it->second.push_back(i);
    }
    for (const auto& dir : order) {
      const std::vector<size_t>& members = byDir[dir];
      auto ok = dirsUsable(dir);
      if (!ok || !*ok) {
        for (size_t i : members) out[i] = ok ? base::Status{} : base::Fail(ok.error());
        continue;
      }
      std::vector<std::string> names;
      names.reserve(members.size());
      for (size_t i : members) names.push_back(base::path::Base(paths[i]));
      auto found = root_.RemoveRegularFiles(dir, names);
      for (size_t k = 0; k < members.size(); ++k) {
        if (!found[k]) {
          out[members[k]] = base::Fail(found[k].error());
        } else {
          noteRemoved(paths[members[k]], *found[k]);
        }
      }
    }
    return out;
  }

  // Removes the directories that held removed files and their parents, each
  // only if it is empty by now.
  void RemoveEmptiedDirs() {
    std::set<std::string> all;
    for (std::string d : emptied_) {
      for (; d != "." && !d.empty(); d = base::path::Dir(d)) all.insert(d);
    }
    std::vector<std::string> order(all.begin(), all.end());
    // Longer paths first: a directory's children before it.
    std::sort(order.begin(), order.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& d : order) (void)root_.Remove(d);
  }

 private:
  // Every element of `dir` must be a real directory: a link among them could
  // lead anywhere, so its entries are not ours to remove.
  base::Result<bool> dirsUsable(const std::string& dir) {
    if (dir == "." || dir.empty()) return true;
    for (size_t i = 1; i <= dir.size(); ++i) {
      if (i < dir.size() && !base::path::IsSeparator(dir[i])) continue;
      auto ok = dirUsable(dir.substr(0, i));
      if (!ok || !*ok) return ok;
    }
    return true;
  }

  base::Result<bool> dirUsable(const std::string& dir) {
    if (auto it = dirs_.find(dir); it != dirs_.end()) return it->second;
    auto info = root_.Lstat(dir);
    if (!info && !base::IsNotExist(info.error())) return base::Fail(info.error());
    const bool ok = info && info->type == base::FileType::kDir;
    dirs_.emplace(dir, ok);
    return ok;
  }

  void noteRemoved(const std::string& path, base::FileType found) {
    if (found != base::FileType::kFile) return;
    if (std::string dir = base::path::Dir(path); dir != "." && !dir.empty()) emptied_.insert(dir);
  }

  base::Root& root_;
  std::unordered_map<std::string, bool> dirs_;
  std::set<std::string> emptied_;
};

}  // namespace

base::Status removeInstalledFile(base::Root& root, std::string_view local) {
  ListedFileRemover remover(root);
  auto st = remover.Remove(std::string(local));
  remover.RemoveEmptiedDirs();
  return st;
}

base::Status removeApplicationFiles(base::Root& root, std::span<const std::string> list) {
  // Every file is tried; what could not be removed stays listed.
  ListedFileRemover remover(root);
  std::vector<std::string> left;
  base::Status first;
  auto remove = [&](const std::string& entry, const std::string& local) {
    auto st = remover.Remove(local);
    if (st) return;
    if (first) first = st;
    left.push_back(entry);
  };
  std::vector<std::string> entries, locals;
  for (const auto& entry : list) {
    auto local = localizeArchivePath(entry);
    if (!local || *local == "." || base::EqualFold(*local, kManifestName) ||
        base::EqualFold(*local, "Uninstall.exe")) {
      continue;
    }
    entries.push_back(entry);
    locals.push_back(std::move(*local));
  }
  auto results = remover.RemoveAll(locals);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (results[i]) continue;
    if (first) first = results[i];
    left.push_back(entries[i]);
  }
  if (!isRunningUninstaller(root.Path())) remove("Uninstall.exe", "Uninstall.exe");
  remover.RemoveEmptiedDirs();
  if (left.empty()) return removeInstalledFile(root, kManifestName);

  // The manifest keeps listing exactly what is left, so running the
  // uninstaller again finishes the job. Should this write fail, the old
  // manifest still lists at least as much.
  std::vector<std::string> listed;
  for (const auto& entry : left) {
    if (entry != "Uninstall.exe") listed.push_back(entry);
  }
  (void)writeInstalledFiles(root, listed);
  std::string names;
  for (size_t i = 0; i < left.size() && i < 3; ++i) names += (i ? "、" : "") + left[i];
  if (left.size() > 3) names += " 等";
  return base::Fail(base::Wrap(std::to_string(left.size()) + " 个文件未能删除（" + names + "）：",
                               first.error()));
}

bool sameInstallDir(const std::string& a, const std::string& b) {
  auto ia = fileIdentity(a);
  auto ib = fileIdentity(b);
  return ia && ib && *ia == *ib;
}

bool isRunningUninstaller(const std::string& dir) {
  auto exe = runningExecutablePath ? runningExecutablePath() : base::Result<std::string>("");
  if (!exe || exe->empty()) return false;
  auto self = fileIdentity(*exe);
  auto uninstaller = fileIdentity(base::path::Join(dir, "Uninstall.exe"));
  return self && uninstaller && *self == *uninstaller;
}

}  // namespace lumio::installer
