// A confined directory ("install root"): every path given to it is relative
// to the directory and no operation resolves outside it — not by "..", not by
// an absolute path, and not through a symbolic link or reparse point (links
// inside the tree are never followed). Used for everything the installer
// writes into the install directory, so no archive entry or manifest line can
// touch a file elsewhere. On Windows the directories below it stay open once
// an operation has walked through them (each checked when first opened), so
// work in one directory does not walk down from the root again every time.
// Thread: one thread at a time per Root.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/file.h"

namespace base {

class Root {
 public:
  Root();
  ~Root();
  Root(Root&&) noexcept;
  Root& operator=(Root&&) noexcept;

  // Opens an existing directory (the directory itself may be reached through a link).
  static Result<Root> Open(const std::string& dir);

  // The directory's path as given to Open.
  const std::string& Path() const;
  // The path of `rel` below the directory, in the platform's form.
  std::string Join(std::string_view rel) const;

  Status Mkdir(std::string_view rel, uint32_t perm = 0755);
  Status MkdirAll(std::string_view rel, uint32_t perm = 0755);
  Result<File> OpenFile(std::string_view rel, OpenMode mode, uint32_t perm = 0644);
  // Does not follow a final link; reports kLink for it.
  Result<FileInfo> Lstat(std::string_view rel);
  // Removes a file, a link or an empty directory. A read-only file goes as
  // well: everything below a Root is the installer's to remove, so on Windows
  // the attribute is cleared first (and put back if the removal still fails).
  Status Remove(std::string_view rel);
  // Removes `rel` only when it is a regular file, with one look-up instead of
  // an Lstat and a Remove: a directory, a link or anything else found there
  // is left alone. Returns what was found: kFile (now removed), kMissing
  // (nothing there, or a parent missing), kDir, kLink or kOther. A read-only
  // file goes as with Remove.
  Result<FileType> RemoveRegularFile(std::string_view rel);
  // RemoveRegularFile for many entries of one directory (`names` are plain
  // names in `dir`), one result per name in order. The directory is opened
  // once; on Windows it is listed once, entries it shows as anything but a
  // plain file are left alone unopened, and each plain file goes with a
  // single open that deletes it on close (neither following a link nor
  // accepting a directory, should the entry change after the listing).
  std::vector<Result<FileType>> RemoveRegularFiles(std::string_view dir,
                                                   std::span<const std::string> names);
  // Renames within the directory, replacing an existing target file.
  Status Rename(std::string_view from, std::string_view to);
  Result<std::string> ReadFile(std::string_view rel);
  Status WriteFile(std::string_view rel, std::string_view data, uint32_t perm = 0644);
  // Replaces `rel` atomically and durably: a temporary "<rel>.<random>.tmp"
  // beside it is written, flushed to stable storage, closed and renamed over
  // `rel`. On failure the temporary file is removed and `rel` is unchanged.
  Status WriteFileAtomic(std::string_view rel, std::string_view data, uint32_t perm = 0644);
  Result<std::vector<std::string>> ListDir(std::string_view rel);
  Status Close();

  // Splits a relative path into its elements after lexical cleaning; fails for
  // absolute paths, volume names, and paths that climb out with "..".
  static Result<std::vector<std::string>> SplitRelative(std::string_view rel);

  struct Impl;

 private:
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

// The error for a path that would leave a Root.
const Error& ErrPathEscapes();

}  // namespace base
