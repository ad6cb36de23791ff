/*
 * POSIX implementation of Root over one open directory descriptor. Each operation validates its
 * path with SplitRelative, then OpenParent opens the intermediate directories one at a time with
 * openat. The final call (mkdirat, openat, fstatat, unlinkat or renameat) then acts on the leaf
 * relative to that parent. An empty element list stands for the root itself, which each operation
 * handles apart, and errors carry errno and the joined path through ErrAt.
 */
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/open_flags_posix.h"
#include "base/path.h"
#include "base/root.h"

namespace base {

// The directory is held open; every operation walks from it with openat and
// O_NOFOLLOW on each element, so a link anywhere in the path fails (ELOOP or
// ENOTDIR) instead of being followed.
struct Root::Impl {
  int fd = -1;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

// code defaults to errno, which is evaluated at the call before Join builds the message, so any
// allocation inside cannot change the reported code.
Error ErrAt(std::string_view op, const Root& r, std::string_view rel, int code = errno) {
  return Error::Errno(code, std::string(op) + " " + r.Join(rel));
}

// Opens the directory holding the last element of `parts` (relative to the
// root) and returns its descriptor (-1 meaning the root's own) and the leaf.
struct Parent {
  // fd is the directory to act in. owned is set only when that directory was opened here, so the
  // root's descriptor is never closed through this.
  int owned = -1;
  int fd = -1;
  std::string leaf;
  ~Parent() {
    if (owned >= 0) ::close(owned);
  }
};

Status OpenParent(int root_fd, const std::vector<std::string>& parts, const Root& r,
                  std::string_view rel, Parent& out) {
  out.fd = root_fd;
  // For ["a","b","c"] this opens a, then b inside it (closing a), and leaves leaf "c". O_DIRECTORY
  // and O_NOFOLLOW make a link or a non-directory along the way fail.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(out.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return Fail(ErrAt("open", r, rel));
    if (out.owned >= 0) ::close(out.owned);
    out.owned = out.fd = next;
  }
  // No elements means the root itself, reached as "." inside it.
  out.leaf = parts.empty() ? "." : parts.back();
  return {};
}

}  // namespace

Root::Root() = default;
Root::~Root() = default;
Root::Root(Root&&) noexcept = default;
Root& Root::operator=(Root&&) noexcept = default;

Result<Root> Root::Open(const std::string& dir) {
  // O_CLOEXEC keeps the descriptor from being inherited by child processes.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(Error::Errno(errno, "openroot " + dir));
  Root r;
  r.path_ = dir;
  r.impl_ = std::make_unique<Impl>();
  r.impl_->fd = fd;
  return r;
}

Status Root::Close() {
  impl_.reset();
  return {};
}

Status Root::Mkdir(std::string_view rel, uint32_t perm) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  // The root itself always exists, hence EEXIST, which MkdirAll tolerates.
  if (parts->empty()) return Fail(ErrAt("mkdir", *this, rel, EEXIST));
  Parent p;
  if (auto st = OpenParent(impl_->fd, *parts, *this, rel, p); !st) return st;
  if (::mkdirat(p.fd, p.leaf.c_str(), static_cast<mode_t>(perm)) != 0) {
    return Fail(ErrAt("mkdir", *this, rel));
  }
  return {};
}

Result<File> Root::OpenFile(std::string_view rel, OpenMode mode, uint32_t perm) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  if (parts->empty()) return Fail(ErrAt("open", *this, rel, EISDIR));
  Parent p;
  if (auto st = OpenParent(impl_->fd, *parts, *this, rel, p); !st) return Fail(st.error());
  // O_NOFOLLOW makes a link as the leaf fail instead of opening its target; perm matters only when
  // the mode creates the file.
  int flags = O_CLOEXEC | O_NOFOLLOW | OpenModeFlags(mode);
  int fd = ::openat(p.fd, p.leaf.c_str(), flags, static_cast<mode_t>(perm));
  if (fd < 0) return Fail(ErrAt("open", *this, rel));
  return File::FromHandle(fd);
}

Result<FileInfo> Root::Lstat(std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  Parent p;
  if (auto st = OpenParent(impl_->fd, *parts, *this, rel, p); !st) return Fail(st.error());
  struct stat st;
  // AT_SYMLINK_NOFOLLOW describes a link itself rather than its target; with no elements the leaf
  // "." describes the root.
  if (::fstatat(p.fd, p.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return Fail(ErrAt("lstat", *this, rel));
  }
  FileInfo fi;
  fi.size = st.st_size;
  fi.type = S_ISREG(st.st_mode)   ? FileType::kFile
            : S_ISDIR(st.st_mode) ? FileType::kDir
            : S_ISLNK(st.st_mode) ? FileType::kLink
                                  : FileType::kOther;
  return fi;
}

Status Root::Remove(std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  // The root cannot be removed through itself, so this reports EBUSY.
  if (parts->empty()) return Fail(ErrAt("remove", *this, rel, EBUSY));
  Parent p;
  if (auto st = OpenParent(impl_->fd, *parts, *this, rel, p); !st) return st;
  if (::unlinkat(p.fd, p.leaf.c_str(), 0) == 0) return {};
  int e = errno;
  // unlinkat on a directory fails with EISDIR or EPERM depending on the system, so AT_REMOVEDIR is
  // tried next. ENOTDIR from that means the leaf was not a directory, and the first error is the
  // one reported.
  if (e == EISDIR || e == EPERM) {
    if (::unlinkat(p.fd, p.leaf.c_str(), AT_REMOVEDIR) == 0) return {};
    if (errno != ENOTDIR) e = errno;
  }
  return Fail(ErrAt("remove", *this, rel, e));
}

namespace {

// Removes `name` in directory `dirfd` when it is a regular file; reports what was there.
Result<FileType> RemoveIfRegular(int dirfd, const char* name, const Root& r, std::string_view rel) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing name is a result here, not an error.
    if (errno == ENOENT) return FileType::kMissing;
    return Fail(ErrAt("lstat", r, rel));
  }
  if (!S_ISREG(st.st_mode)) {
    return S_ISDIR(st.st_mode)   ? FileType::kDir
           : S_ISLNK(st.st_mode) ? FileType::kLink
                                 : FileType::kOther;
  }
  if (::unlinkat(dirfd, name, 0) != 0) return Fail(ErrAt("remove", r, rel));
  return FileType::kFile;
}

}  // namespace

Result<FileType> Root::RemoveRegularFile(std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  // The root itself is a directory and is left alone.
  if (parts->empty()) return FileType::kDir;
  Parent p;
  if (auto st = OpenParent(impl_->fd, *parts, *this, rel, p); !st) {
    // A missing parent directory also counts as kMissing.
    if (IsNotExist(st.error())) return FileType::kMissing;
    return Fail(st.error());
  }
  return RemoveIfRegular(p.fd, p.leaf.c_str(), *this, rel);
}

std::vector<Result<FileType>> Root::RemoveRegularFiles(std::string_view dir,
                                                       std::span<const std::string> names) {
  std::vector<Result<FileType>> out;
  out.reserve(names.size());
  auto parts = SplitRelative(dir);
  Parent p;
  Status opened =
      parts ? OpenParent(impl_->fd, *parts, *this, dir, p) : Status(Fail(parts.error()));
  int dirfd = -1;
  // With no elements the root's descriptor is duplicated, so the close at the end never closes the
  // Root's own descriptor.
  if (opened && !parts->empty()) {
    dirfd = ::openat(p.fd, p.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) opened = Fail(ErrAt("open", *this, dir));
  } else if (opened) {
    dirfd = ::dup(impl_->fd);
    if (dirfd < 0) opened = Fail(ErrAt("open", *this, dir));
  }
  for (const std::string& name : names) {
    const std::string rel = path::Join(dir, name);
    // If the directory could not be opened, every name gets the same outcome: kMissing when it
    // does not exist, otherwise the error.
    if (!opened) {
      out.push_back(IsNotExist(opened.error()) ? Result<FileType>(FileType::kMissing)
                                               : Fail(opened.error()));
    } else if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      out.push_back(RemoveRegularFile(rel));
    } else {
      out.push_back(RemoveIfRegular(dirfd, name.c_str(), *this, rel));
    }
  }
  if (dirfd >= 0) ::close(dirfd);
  return out;
}

Status Root::Rename(std::string_view from, std::string_view to) {
  auto fparts = SplitRelative(from);
  if (!fparts) return Fail(fparts.error());
  auto tparts = SplitRelative(to);
  if (!tparts) return Fail(tparts.error());
  // If either side is the root, this reports EBUSY naming the source path.
  if (fparts->empty() || tparts->empty()) return Fail(ErrAt("rename", *this, from, EBUSY));
  Parent fp, tp;
  // Each side's parent is opened independently, so source and target may lie in different
  // directories.
  if (auto st = OpenParent(impl_->fd, *fparts, *this, from, fp); !st) return st;
  if (auto st = OpenParent(impl_->fd, *tparts, *this, to, tp); !st) return st;
  if (::renameat(fp.fd, fp.leaf.c_str(), tp.fd, tp.leaf.c_str()) != 0) {
    return Fail(ErrAt("rename", *this, std::string(from) + " -> " + std::string(to)));
  }
  return {};
}

Result<std::vector<std::string>> Root::ListDir(std::string_view rel) {
  auto parts = SplitRelative(rel);
  if (!parts) return Fail(parts.error());
  Parent p;
  if (auto st = OpenParent(impl_->fd, *parts, *this, rel, p); !st) return Fail(st.error());
  int fd = ::openat(p.fd, p.leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(ErrAt("open", *this, rel));
  // On success the DIR owns fd and closedir closes it; on failure fd has to be closed here.
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int e = errno;
    ::close(fd);
    return Fail(ErrAt("open", *this, rel, e));
  }
  std::vector<std::string> out;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    // Entries come back in readdir order, without "." and "..".
    if (n != "." && n != "..") out.emplace_back(n);
  }
  ::closedir(d);
  return out;
}

}  // namespace base
#endif
