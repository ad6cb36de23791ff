#include "internal/installer/payload.h"

#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/archive_path.h"
#include "internal/installer/byte_reader.h"
#include "internal/installer/remove_tree.h"
#include "internal/installer/setup_names.h"
#include "internal/installer/tar_reader.h"
#include "internal/installer/zstd_stream.h"

namespace lumio::installer {

namespace {

constexpr size_t kChunk = 65536;

// Creates a directory named by `pattern` (its "*" replaced by random text) at
// the top of the root and returns its name.
base::Result<std::string> mkdirTempIn(base::Root& root, std::string_view pattern) {
  base::Error last;
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string name(pattern);
    name.replace(name.rfind('*'), 1, base::RandomName(10));
    auto st = root.Mkdir(name, 0700);
    if (st) return name;
    last = st.error();
    if (!base::IsExist(last)) break;
  }
  return base::Fail(last);
}

// Whether two targets name the same file on this platform's file system.
std::string targetKey(const std::string& target) {
  if constexpr (base::path::kNative == base::path::Style::kWindows) {
    return base::AsciiLower(target);
  }
  return target;
}

// ---- Phase 1 ------------------------------------------------------------

class Unpacker {
 public:
  Unpacker(base::Root& stage, TarReader& tar, int64_t total, const ExtractProgress& progress)
      : stage_(stage), tar_(tar), total_(total), progress_(progress), buf_(kChunk) {}

  base::Status Run(std::vector<stagedEntry>& staged) {
    std::unordered_set<std::string> seen;
    TarHeader hdr;
    for (;;) {
      auto more = tar_.Next(hdr);
      if (!more) return base::Fail(base::Wrap("解压安装包失败: ", more.error()));
      if (!*more) return {};

      const std::string clean = cleanArchiveName(hdr.name);
      if (clean.empty() || clean == ".") continue;
      auto local = localizeArchivePath(clean);
      // The manifest's name and the names the setup works with are reserved
      // at the top level; the same names further down are ordinary files.
      if (!local || base::EqualFold(*local, kManifestName) ||
          isSetupWorkName(clean.substr(0, clean.find('/')))) {
        return base::Fail("非法安装路径: " + hdr.name);
      }
      if (hdr.type == '0' || hdr.type == '\0') {
        if (auto st = writeFile(clean, *local, hdr.mode); !st) return st;
        // A name repeated in the archive is one file (the later data wins);
        // listing it twice would make the swap look for a staged file twice.
        if (seen.insert(targetKey(*local)).second) staged.push_back({clean, *local});
      } else if (hdr.type == '5') {
        if (auto st = stage_.MkdirAll(*local, 0755); !st) return st;
        madeDirs_.insert(*local);
      }
      // Links, devices and headers the reader does not fold in create nothing.
    }
  }

 private:
  base::Status writeFile(const std::string& clean, const std::string& local, uint32_t mode) {
    // Each directory is made once, not looked up again for every file in it.
    const std::string parent = base::path::Dir(local);
    if (parent != "." && !madeDirs_.contains(parent)) {
      if (auto st = stage_.MkdirAll(parent, 0755); !st) return st;
      madeDirs_.insert(parent);
    }
    // Only the permission bits: set-user-ID and the like have no business in
    // an application directory.
    mode &= 0777;
    auto f = stage_.OpenFile(local, base::OpenMode::kWriteTruncate, mode ? mode : 0644);
    if (!f) return base::Fail(f.error());
    for (;;) {
      auto n = tar_.Read(buf_.data(), buf_.size());
      if (!n) {
        (void)f->Close();
        return base::Fail(n.error());
      }
      if (*n == 0) break;
      if (auto st = f->Write(buf_.data(), *n); !st) {
        (void)f->Close();
        return st;
      }
      done_ += static_cast<int64_t>(*n);
      if (progress_) progress_(done_, total_, clean);
    }
    return f->Close();
  }

  base::Root& stage_;
  TarReader& tar_;
  int64_t total_;
  const ExtractProgress& progress_;
  std::vector<char> buf_;  // the one buffer all file data passes through
  std::unordered_set<std::string> madeDirs_;
  int64_t done_ = 0;
};

}  // namespace

base::Status extractTo(const Bundle& bundle, base::Root& root, const ExtractProgress& progress,
                       const BeforeReplace& beforeReplace) {
  return extractTo(bundle, root, progress, beforeReplace, ExtractHooks{});
}

base::Status extractTo(const Bundle& bundle, base::Root& root, const ExtractProgress& progress,
                       const BeforeReplace& beforeReplace, const ExtractHooks& hooks) {
  auto file = base::File::Open(bundle.Path, base::OpenMode::kRead);
  if (!file) return base::Fail(file.error());
  FileSectionReader compressed(*file, bundle.PayloadOffset, bundle.PayloadSize);
  auto zr = ZstdReader::New(compressed);
  if (!zr) return base::Fail(base::Wrap("无法读取压缩数据: ", zr.error()));

  auto stageDir = mkdirTempIn(root, std::string(kStagePrefix) + "*");
  if (!stageDir) return base::Fail(base::Wrap("创建暂存目录失败: ", stageDir.error()));
  // From here the staging directory goes away on every return, after the
  // backup directory (declared later, destroyed earlier).
  struct StageCleanup {
    base::Root& root;
    const std::string& dir;
    std::optional<base::Root> handle;
    bool keep = false;
    ~StageCleanup() {
      if (handle) (void)handle->Close();
      if (!keep) (void)removeTree(root, dir);
    }
  } stageCleanup{root, *stageDir, std::nullopt};

  auto stage = base::Root::Open(root.Join(*stageDir));
  if (!stage) return base::Fail(base::Wrap("打开暂存目录失败: ", stage.error()));
  stageCleanup.handle = std::move(*stage);

  TarReader tar(**zr);
  std::vector<stagedEntry> staged;
  Unpacker unpacker(*stageCleanup.handle, tar, bundle.Meta.InstalledSize, progress);
  if (auto st = unpacker.Run(staged); !st) return st;

  auto backupDir = mkdirTempIn(root, std::string(kBackupPrefix) + "*");
  if (!backupDir) return base::Fail(base::Wrap("创建备份目录失败: ", backupDir.error()));
  struct BackupCleanup {
    base::Root& root;
    const std::string& dir;
    bool keep = false;
    ~BackupCleanup() {
      if (!keep) (void)removeTree(root, dir);
    }
  } backupCleanup{root, *backupDir};

  if (hooks.beforeSwap) {
    std::vector<std::string> rels;
    rels.reserve(staged.size());
    for (const auto& e : staged) rels.push_back(e.cleanRel);
    if (auto st = hooks.beforeSwap(rels); !st) return st;
  }
  SwapResult r =
      swapIn(root, *stageDir, *backupDir, staged, beforeReplace, hooks.rename, hooks.crashAfter);
  // A journal left on disk must find both directories as the swap left them.
  backupCleanup.keep = stageCleanup.keep = r.keepWorkDirs;
  return r.status;
}

}  // namespace lumio::installer
