/*
 * POSIX implementations of File and the path-based helpers from file.h, compiled only when _WIN32
 * is not defined. Each failing system call becomes an errno Error whose message names the
 * operation and path, such as "open /tmp/x: <strerror text>", so IsNotExist and IsExist can test
 * the code instead of the text. A File owns one descriptor, with -1 meaning closed; moves transfer
 * it and leave -1 behind, and the destructor closes whatever is still owned.
 */
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/file.h"
#include "base/open_flags_posix.h"
#include "base/path.h"

namespace base {

namespace {
// The default argument reads errno at the call, so this must be called before any other system
// call can overwrite errno.
Error ErrnoFor(std::string_view op, const std::string& path, int code = errno) {
  std::string what(op);
  what += ' ';
  what += path;
  return Error::Errno(code, what);
}
}  // namespace

File::~File() {
  if (h_ >= 0) ::close(h_);
}
File::File(File&& o) noexcept : h_(o.h_) { o.h_ = -1; }
File& File::operator=(File&& o) noexcept {
  // A self-move is a no-op; otherwise the current descriptor is closed before the other one is
  // taken over.
  if (this != &o) {
    if (h_ >= 0) ::close(h_);
    h_ = o.h_;
    o.h_ = -1;
  }
  return *this;
}
File File::FromHandle(Handle h) {
  File f;
  f.h_ = h;
  return f;
}

Result<File> File::Open(const std::string& path, OpenMode mode, uint32_t perm) {
  // O_CLOEXEC keeps the descriptor from passing into programs started with exec; perm only matters
  // when the flags create the file.
  int flags = O_CLOEXEC | OpenModeFlags(mode);
  int fd = ::open(path.c_str(), flags, static_cast<mode_t>(perm));
  if (fd < 0) return Fail(ErrnoFor("open", path));
  return FromHandle(fd);
}

bool File::IsOpen() const { return h_ >= 0; }

Result<size_t> File::Read(void* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(h_, buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    // Reads interrupted by a signal (EINTR) are retried; any other failure is returned.
    if (errno != EINTR) return Fail(Error::Errno(errno, "read"));
  }
}

Result<size_t> File::ReadAt(void* buf, size_t n, int64_t offset) {
  for (;;) {
    ssize_t r = ::pread(h_, buf, n, static_cast<off_t>(offset));
    if (r >= 0) return static_cast<size_t>(r);
    if (errno != EINTR) return Fail(Error::Errno(errno, "read"));
  }
}

Status File::Write(const void* buf, size_t n) {
  auto* p = static_cast<const char*>(buf);
  // write may accept fewer bytes than given, so the loop advances and continues until all n are
  // written, retrying on EINTR.
  while (n > 0) {
    ssize_t w = ::write(h_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(Error::Errno(errno, "write"));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

Result<int64_t> File::Size() const {
  struct stat st;
  if (::fstat(h_, &st) != 0) return Fail(Error::Errno(errno, "stat"));
  return static_cast<int64_t>(st.st_size);
}

Status File::Sync() {
  if (::fsync(h_) != 0) return Fail(Error::Errno(errno, "fsync"));
  return {};
}

Status File::Close() {
  if (h_ < 0) return {};
  int fd = h_;
  // The handle is marked closed before close runs, so the destructor never closes it a second
  // time; EINTR from close counts as success.
  h_ = -1;
  if (::close(fd) != 0 && errno != EINTR) return Fail(Error::Errno(errno, "close"));
  return {};
}

bool IsNotExist(const Error& err) {
  int64_t c = OsCode(err, OsCodeKind::kErrno);
  // ENOTDIR counts too, because a path with a regular file as a parent component cannot exist
  // either.
  return c == ENOENT || c == ENOTDIR;
}
bool IsExist(const Error& err) { return OsCode(err, OsCodeKind::kErrno) == EEXIST; }

Status MkdirAll(const std::string& p, uint32_t perm) {
  struct stat st;
  // An existing directory is success, which makes MkdirAll idempotent; an existing non-directory
  // fails with ENOTDIR.
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return Fail(ErrnoFor("mkdir", p, ENOTDIR));
  }
  std::string parent = path::Dir(p);
  // Recursion stops at ".", at "/" or when Dir returns the path unchanged; for example "a/b/c"
  // creates "a", then "a/b", then "a/b/c".
  if (parent != p && parent != "." && parent != "/") {
    if (auto s = MkdirAll(parent, perm); !s) return s;
  }
  if (::mkdir(p.c_str(), static_cast<mode_t>(perm)) != 0) {
    int e = errno;
    // EEXIST is accepted when a directory appeared between the stat and the mkdir, for example one
    // created concurrently.
    if (e == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return Fail(ErrnoFor("mkdir", p, e));
  }
  return {};
}

Status Remove(const std::string& p) {
  if (::unlink(p.c_str()) == 0) return {};
  int e = errno;
  if (::rmdir(p.c_str()) == 0) return {};
  // Reports unlink's errno, except when unlink said EISDIR and rmdir's failure was not ENOTDIR;
  // then rmdir's errno (such as ENOTEMPTY) is reported.
  if (errno == ENOTDIR || e != EISDIR) return Fail(ErrnoFor("remove", p, e));
  return Fail(ErrnoFor("remove", p));
}

Status RemoveAll(const std::string& p) {
  struct stat st;
  // Uses lstat, not stat, so a symbolic link to a directory is unlinked rather than descended
  // into.
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Fail(ErrnoFor("lstat", p));
  }
  if (S_ISDIR(st.st_mode)) {
    auto names = ListDir(p);
    if (!names) return Fail(names.error());
    for (const auto& n : *names) {
      if (auto s = RemoveAll(path::Join(p, n)); !s) return s;
    }
    // ENOENT is tolerated at each removal, so entries that vanish concurrently do not fail the
    // walk.
    if (::rmdir(p.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoFor("rmdir", p));
    return {};
  }
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return Fail(ErrnoFor("unlink", p));
  return {};
}

Status Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return Fail(ErrnoFor("rename", from + " " + to));
  }
  return {};
}

Status Chmod(const std::string& p, uint32_t perm) {
  if (::chmod(p.c_str(), static_cast<mode_t>(perm)) != 0) return Fail(ErrnoFor("chmod", p));
  return {};
}

namespace {
FileInfo InfoFrom(const struct stat& st) {
  FileInfo fi;
  fi.size = st.st_size;
  if (S_ISREG(st.st_mode)) {
    fi.type = FileType::kFile;
  } else if (S_ISDIR(st.st_mode)) {
    fi.type = FileType::kDir;
  } else if (S_ISLNK(st.st_mode)) {
    fi.type = FileType::kLink;
  } else {
    fi.type = FileType::kOther;
  }
  return fi;
}
}  // namespace

Result<FileInfo> Lstat(const std::string& p) {
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) return Fail(ErrnoFor("lstat", p));
  return InfoFrom(st);
}

Result<FileInfo> Stat(const std::string& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return Fail(ErrnoFor("stat", p));
  return InfoFrom(st);
}

Result<std::vector<std::string>> ListDir(const std::string& p) {
  DIR* d = ::opendir(p.c_str());
  if (!d) return Fail(ErrnoFor("open", p));
  std::vector<std::string> out;
  // readdir returns null both at the end and on error, so errno is cleared first and read
  // afterwards to tell the two apart.
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") out.emplace_back(n);
  }
  int e = errno;
  ::closedir(d);
  if (e != 0) return Fail(ErrnoFor("readdir", p, e));
  return out;
}

Status Mkdir(const std::string& p, uint32_t perm) {
  if (::mkdir(p.c_str(), static_cast<mode_t>(perm)) != 0) return Fail(ErrnoFor("mkdir", p));
  return {};
}

Result<std::string> ExecutablePath() {
  char buf[PATH_MAX];
  // Leaves one byte of the buffer spare; readlink adds no terminator, so the returned length n
  // builds the string.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return Fail(Error::Errno(errno, "readlink /proc/self/exe"));
  return std::string(buf, static_cast<size_t>(n));
}

std::string TempDir() {
  const char* t = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to "/tmp".
  return (t && *t) ? t : "/tmp";
}

std::string Getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

Status Setenv(const std::string& name, const std::string& value) {
  if (::setenv(name.c_str(), value.c_str(), 1) != 0) return Fail(Error::Errno(errno, "setenv"));
  return {};
}

}  // namespace base
#endif
