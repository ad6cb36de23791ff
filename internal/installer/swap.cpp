#include "internal/installer/swap.h"

#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"
#include "internal/installer/rename.h"
#include "internal/installer/swap_journal.h"

namespace lumio::installer {

base::Status renameInRootWithRetry(base::Root& root, std::string_view from, std::string_view to) {
  return retryTransient([&] { return root.Rename(from, to); },
                        [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
}

namespace {

// Whether two paths name the same file on this platform's file system.
std::string pathKey(std::string_view p) {
  if constexpr (base::path::kNative == base::path::Style::kWindows) return base::AsciiLower(p);
  return std::string(p);
}

// ---- 1. Plan ------------------------------------------------------------

struct SwapPlan {
  std::vector<std::string> missingDirs;  // local form, parents first
  std::vector<bool> hadOld;              // per staged entry
};

// What each existing target directory holds, read with one listing per
// directory instead of a look-up per target: an update of a few thousand
// files lists a few dozen directories. Names are compared the way the file
// system does for ASCII letters; a name with other letters on either side is
// looked up on its own, so case rules beyond ASCII are the file system's.
class TargetDirs {
 public:
  explicit TargetDirs(base::Root& root) : root_(root) {}

  base::Result<bool> Holds(const std::string& target) {
    const std::string dir = base::path::Dir(target);
    const std::string leaf = base::path::Base(target);
    auto it = listed_.find(pathKey(dir));
    if (it == listed_.end()) {
      auto names = root_.ListDir(dir);
      if (!names) return base::Fail(names.error());
      Listing l;
      for (const auto& n : *names) {
        l.nonAscii = l.nonAscii || !base::IsAscii(n);
        l.names.insert(pathKey(n));
      }
      it = listed_.emplace(pathKey(dir), std::move(l)).first;
    }
    if (kFoldsCase && (it->second.nonAscii || !base::IsAscii(leaf))) {
      auto info = root_.Lstat(target);
      if (info) return true;
      if (!base::IsNotExist(info.error())) return base::Fail(info.error());
      return false;
    }
    return it->second.names.contains(pathKey(leaf));
  }

 private:
  static constexpr bool kFoldsCase = base::path::kNative == base::path::Style::kWindows;
  struct Listing {
    std::unordered_set<std::string> names;  // by pathKey
    bool nonAscii = false;
  };
  base::Root& root_;
  std::unordered_map<std::string, Listing> listed_;
};

base::Result<SwapPlan> planSwap(base::Root& root, const std::vector<stagedEntry>& staged) {
  SwapPlan plan;
  plan.hadOld.reserve(staged.size());
  std::unordered_set<std::string> present, missing;
  // Whether directory `dir` exists, looking at each ancestor once.
  auto dirExists = [&](const std::string& dir) -> base::Result<bool> {
    std::string sofar;
    bool exists = true;
    auto elements = base::Root::SplitRelative(dir);
    if (!elements) return base::Fail(elements.error());
    for (const auto& el : *elements) {
      sofar = sofar.empty() ? el : base::path::Join(sofar, el);
      const std::string key = pathKey(sofar);
      if (present.contains(key)) continue;
      if (missing.contains(key)) {
        exists = false;
        continue;
      }
      if (exists) {
        auto info = root.Lstat(sofar);
        if (info && info->type == base::FileType::kDir) {
          present.insert(key);
          continue;
        }
        if (info) return base::Fail("mkdir " + root.Join(sofar) + ": not a directory");
        if (!base::IsNotExist(info.error())) return base::Fail(info.error());
        exists = false;
      }
      missing.insert(key);
      plan.missingDirs.push_back(sofar);
    }
    return exists;
  };
  TargetDirs targets(root);
  for (const auto& e : staged) {
    const std::string parent = base::path::Dir(e.target);
    bool parentExists = true;
    if (parent != ".") {
      auto r = dirExists(parent);
      if (!r) return base::Fail(r.error());
      parentExists = *r;
    }
    bool old = false;
    if (parentExists) {
      auto holds = targets.Holds(e.target);
      if (!holds) return base::Fail(holds.error());
      old = *holds;
    }
    plan.hadOld.push_back(old);
  }
  return plan;
}

// ---- 3. Undoable steps --------------------------------------------------

struct SwapContext {
  base::Root& root;
  const RootRename& rename;
  bool restoreFailed = false;  // an old file could not be moved back
};

class SwapStep {
 public:
  virtual ~SwapStep() = default;
  virtual base::Status Do() = 0;
  virtual void Rollback() = 0;
};

// Creates one directory that did not exist. Rollback removes it again if it
// is empty by then.
class MakeDirStep : public SwapStep {
 public:
  MakeDirStep(SwapContext& ctx, std::string dir) : ctx_(ctx), dir_(std::move(dir)) {}
  base::Status Do() override {
    if (auto st = ctx_.root.Mkdir(dir_, 0755); !st) {
      if (!base::IsExist(st.error())) return st;
      return {};  // made in the meantime: not ours to remove
    }
    made_ = true;
    return {};
  }
  void Rollback() override {
    if (made_) (void)ctx_.root.Remove(dir_);
  }

 private:
  SwapContext& ctx_;
  std::string dir_;
  bool made_ = false;
};

// Moves whatever exists at the target (a file or any other entry) into the
// backup directory as "<i>.bak"; does nothing when the plan found the target
// missing. Rollback moves it back; if that fails the old file stays in the
// backup directory and the next run restores it.
class BackupStep : public SwapStep {
 public:
  BackupStep(SwapContext& ctx, std::string target, std::string backupPath, std::string cleanRel,
             bool hadOld)
      : ctx_(ctx),
        target_(std::move(target)),
        backupPath_(std::move(backupPath)),
        cleanRel_(std::move(cleanRel)),
        hadOld_(hadOld) {}

  base::Status Do() override {
    if (!hadOld_) return {};
    if (auto st = ctx_.rename(ctx_.root, target_, backupPath_); !st) {
      if (base::IsNotExist(st.error()) && !ctx_.root.Lstat(target_)) return {};  // gone already
      return base::Fail(base::Wrap("备份旧文件 " + cleanRel_ + " 失败: ", st.error()));
    }
    moved_ = true;
    return {};
  }

  void Rollback() override {
    if (moved_ && !ctx_.rename(ctx_.root, backupPath_, target_)) ctx_.restoreFailed = true;
  }

 private:
  SwapContext& ctx_;
  std::string target_, backupPath_, cleanRel_;
  bool hadOld_;
  bool moved_ = false;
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

// The steps done so far, undone in reverse order. Every step done or undone
// is counted for the crash hook; once it fires, nothing more happens.
class StepList {
 public:
  StepList(size_t capacity, const CrashHook& crashAfter) : crashAfter_(crashAfter) {
    done_.reserve(capacity);
  }
  bool crashed() const { return crashed_; }
  base::Status Run(std::unique_ptr<SwapStep> step) {
    auto st = step->Do();
    if (st) {
      done_.push_back(std::move(step));
      tick();
    }
    return st;
  }
  void RollbackAll() {
    for (auto it = done_.rbegin(); it != done_.rend() && !crashed_; ++it) {
      (*it)->Rollback();
      tick();
    }
    done_.clear();
  }

 private:
  void tick() {
    if (crashAfter_ && !crashed_ && crashAfter_(++count_)) crashed_ = true;
  }
  const CrashHook& crashAfter_;
  std::vector<std::unique_ptr<SwapStep>> done_;
  size_t count_ = 0;
  bool crashed_ = false;
};

base::Error crashedError() { return base::Error::New("swap stopped by the crash hook"); }

}  // namespace

SwapResult swapIn(base::Root& root, const std::string& stageDir, const std::string& backupDir,
                  const std::vector<stagedEntry>& staged, const BeforeReplace& beforeReplace,
                  const RootRename& rename, const CrashHook& crashAfter) {
  // 1. Plan.
  auto plan = planSwap(root, staged);
  if (!plan) return {base::Fail(plan.error()), false};

  // 2. Journal.
  SwapJournal journal{stageDir, backupDir, {}, {}};
  journal.dirs.reserve(plan->missingDirs.size());
  for (const auto& d : plan->missingDirs) journal.dirs.push_back(base::path::ToSlash(d));
  journal.entries.reserve(staged.size());
  for (size_t i = 0; i < staged.size(); ++i) {
    journal.entries.push_back({staged[i].cleanRel, plan->hadOld[i]});
  }
  if (auto st = writeSwapJournal(root, journal); !st) {
    (void)removeSwapJournal(root);
    return {base::Fail(base::Wrap("写入替换日志失败: ", st.error())), false};
  }

  // 3. Steps.
  SwapContext ctx{root, rename};
  StepList steps(plan->missingDirs.size() + staged.size() * 2, crashAfter);
  base::Status st;
  for (const auto& d : plan->missingDirs) {
    if (st = steps.Run(std::make_unique<MakeDirStep>(ctx, d)); !st || steps.crashed()) break;
  }
  for (size_t i = 0; st && !steps.crashed() && i < staged.size(); ++i) {
    const stagedEntry& e = staged[i];
    if (beforeReplace) st = beforeReplace(e.cleanRel);
    if (st) {
      st = steps.Run(std::make_unique<BackupStep>(
          ctx, e.target, base::path::Join(backupDir, std::to_string(i) + ".bak"), e.cleanRel,
          plan->hadOld[i]));
    }
    if (st && !steps.crashed()) {
      st = steps.Run(std::make_unique<PlaceStep>(ctx, base::path::Join(stageDir, e.target),
                                                 e.target, e.cleanRel));
    }
  }
  if (steps.crashed()) return {base::Fail(crashedError()), true};

  // 4. Rollback.
  if (!st) {
    steps.RollbackAll();
    if (steps.crashed()) return {base::Fail(crashedError()), true};
    if (ctx.restoreFailed) return {st, true};
  }
  if (!removeSwapJournal(root)) return {st, true};
  return {st, false};
}

}  // namespace lumio::installer
