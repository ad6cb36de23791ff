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
#include "internal/installer/rename.h"
#include "internal/installer/tar_reader.h"
#include "internal/installer/zstd_stream.h"

namespace lumio::installer {

base::Status renameInRootWithRetry(base::Root& root, std::string_view from, std::string_view to) {
  return retryTransient([&] { return root.Rename(from, to); },
                        [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
}

namespace {

constexpr size_t kChunk = 65536;

// One regular file unpacked into the staging directory.
struct stagedEntry {
  std::string cleanRel;  // "/"-separated archive path, as the manifest records it
  std::string target;    // the same path in the platform's form
};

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
      if (!local || base::EqualFold(*local, kManifestName)) {
        return base::Fail("非法安装路径: " + hdr.name);
      }
      if (hdr.type == '0' || hdr.type == '\0') {
        if (auto st = writeFile(clean, *local, hdr.mode); !st) return st;
        // A name repeated in the archive is one file (the later data wins);
        // listing it twice would make the swap look for a staged file twice.
        if (seen.insert(targetKey(*local)).second) staged.push_back({clean, *local});
      } else if (hdr.type == '5') {
        if (auto st = stage_.MkdirAll(*local, 0755); !st) return st;
      }
      // Links, devices and headers the reader does not fold in create nothing.
    }
  }

 private:
  base::Status writeFile(const std::string& clean, const std::string& local, uint32_t mode) {
    const std::string parent = base::path::Dir(local);
    if (parent != ".") {
      if (auto st = stage_.MkdirAll(parent, 0755); !st) return st;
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
  int64_t done_ = 0;
};

// ---- Phase 2: undoable steps --------------------------------------------

struct SwapContext {
  base::Root& root;
  const RootRename& rename;
  bool keepBackup = false;  // a backup could not be restored; leave it on disk
};

class SwapStep {
 public:
  virtual ~SwapStep() = default;
  virtual base::Status Do() = 0;
  virtual void Rollback() = 0;
};

// Moves whatever exists at the target (a file or any other entry) into the
// backup directory as "<i>.bak". Does nothing when the target is missing.
// Rollback moves it back; if that fails the backup directory is kept so the
// old file is not lost.
class BackupStep : public SwapStep {
 public:
  BackupStep(SwapContext& ctx, std::string target, std::string backupPath, std::string cleanRel)
      : ctx_(ctx),
        target_(std::move(target)),
        backupPath_(std::move(backupPath)),
        cleanRel_(std::move(cleanRel)) {}

  base::Status Do() override {
    auto info = ctx_.root.Lstat(target_);
    if (!info) {
      if (base::IsNotExist(info.error())) return {};
      return base::Fail(info.error());
    }
    if (auto st = ctx_.rename(ctx_.root, target_, backupPath_); !st) {
      return base::Fail(base::Wrap("备份旧文件 " + cleanRel_ + " 失败: ", st.error()));
    }
    hadOld_ = true;
    return {};
  }

  void Rollback() override {
    if (!hadOld_) return;
    if (!ctx_.rename(ctx_.root, backupPath_, target_)) ctx_.keepBackup = true;
  }

 private:
  SwapContext& ctx_;
  std::string target_, backupPath_, cleanRel_;
  bool hadOld_ = false;
};

// Moves the staged file onto the target. Rollback deletes the placed file
// (the backup step before it then puts the old one back).
class PlaceStep : public SwapStep {
 public:
  PlaceStep(SwapContext& ctx, std::string staged, std::string target, std::string cleanRel)
      : ctx_(ctx),
        staged_(std::move(staged)),
        target_(std::move(target)),
        cleanRel_(std::move(cleanRel)) {}

  base::Status Do() override {
    if (auto st = ctx_.rename(ctx_.root, staged_, target_); !st) {
      return base::Fail(base::Wrap("替换文件 " + cleanRel_ + " 失败: ", st.error()));
    }
    return {};
  }

  void Rollback() override { (void)ctx_.root.Remove(target_); }

 private:
  SwapContext& ctx_;
  std::string staged_, target_, cleanRel_;
};

// The steps done so far, undone in reverse order.
class StepList {
 public:
  explicit StepList(size_t capacity) { done_.reserve(capacity); }
  base::Status Run(std::unique_ptr<SwapStep> step) {
    auto st = step->Do();
    if (st) done_.push_back(std::move(step));
    return st;
  }
  void RollbackAll() {
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) (*it)->Rollback();
    done_.clear();
  }

 private:
  std::vector<std::unique_ptr<SwapStep>> done_;
};

base::Status swapIn(SwapContext& ctx, const std::string& stageDir, const std::string& backupDir,
                    const std::vector<stagedEntry>& staged, const BeforeReplace& beforeReplace) {
  StepList steps(staged.size() * 2);
  for (size_t i = 0; i < staged.size(); ++i) {
    const stagedEntry& e = staged[i];
    const std::string parent = base::path::Dir(e.target);
    base::Status st;
    if (parent != ".") st = ctx.root.MkdirAll(parent, 0755);
    if (st && beforeReplace) st = beforeReplace(e.cleanRel);
    if (st) {
      st = steps.Run(std::make_unique<BackupStep>(
          ctx, e.target, base::path::Join(backupDir, std::to_string(i) + ".bak"), e.cleanRel));
    }
    if (st) {
      st = steps.Run(std::make_unique<PlaceStep>(ctx, base::path::Join(stageDir, e.target),
                                                 e.target, e.cleanRel));
    }
    if (!st) {
      steps.RollbackAll();
      return st;
    }
  }
  return {};
}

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

  auto stageDir = mkdirTempIn(root, ".lumio-stage-*");
  if (!stageDir) return base::Fail(base::Wrap("创建暂存目录失败: ", stageDir.error()));
  // From here the staging directory goes away on every return, after the
  // backup directory (declared later, destroyed earlier).
  struct StageCleanup {
    base::Root& root;
    const std::string& dir;
    std::optional<base::Root> handle;
    ~StageCleanup() {
      if (handle) (void)handle->Close();
      (void)removeTree(root, dir);
    }
  } stageCleanup{root, *stageDir, std::nullopt};

  auto stage = base::Root::Open(root.Join(*stageDir));
  if (!stage) return base::Fail(base::Wrap("打开暂存目录失败: ", stage.error()));
  stageCleanup.handle = std::move(*stage);

  TarReader tar(**zr);
  std::vector<stagedEntry> staged;
  Unpacker unpacker(*stageCleanup.handle, tar, bundle.Meta.InstalledSize, progress);
  if (auto st = unpacker.Run(staged); !st) return st;

  auto backupDir = mkdirTempIn(root, ".lumio-backup-*");
  if (!backupDir) return base::Fail(base::Wrap("创建备份目录失败: ", backupDir.error()));
  SwapContext ctx{root, hooks.rename};
  struct BackupCleanup {
    base::Root& root;
    const std::string& dir;
    const SwapContext& ctx;
    ~BackupCleanup() {
      if (!ctx.keepBackup) (void)removeTree(root, dir);
    }
  } backupCleanup{root, *backupDir, ctx};

  if (hooks.beforeSwap) {
    std::vector<std::string> rels;
    rels.reserve(staged.size());
    for (const auto& e : staged) rels.push_back(e.cleanRel);
    if (auto st = hooks.beforeSwap(rels); !st) return st;
  }
  return swapIn(ctx, *stageDir, *backupDir, staged, beforeReplace);
}

}  // namespace lumio::installer
