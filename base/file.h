// Files and directories by path. Errors carry the OS code (errno or Win32) so
// callers can test for "not found" or sharing violations without parsing text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base {

// Open modes for File::Open.
enum class OpenMode {
  kRead,            // existing file, read only
  kWriteTruncate,   // create or truncate, write only
  kWriteExclusive,  // create, failing if it exists, write only
  kAppend           // create or open, write only, every write at the end
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // `perm` applies where the platform has permission bits (POSIX).
  static Result<File> Open(const std::string& path, OpenMode mode, uint32_t perm = 0644);

  bool IsOpen() const;
  // Reads up to n bytes at the current position; 0 means end of file.
  Result<size_t> Read(void* buf, size_t n);
  // Reads up to n bytes at `offset` without moving the position.
  Result<size_t> ReadAt(void* buf, size_t n, int64_t offset);
  // Reads exactly n bytes at `offset`; a short file is an error.
  Status ReadFullAt(void* buf, size_t n, int64_t offset);
  // Writes all n bytes.
  Status Write(const void* buf, size_t n);
  Status Write(std::string_view s) { return Write(s.data(), s.size()); }
  Result<int64_t> Size() const;
  Status Sync();
  Status Close();

#ifdef _WIN32
  using Handle = void*;
#else
  using Handle = int;
#endif
  // Takes ownership of an already open OS handle.
  static File FromHandle(Handle h);
  Handle native() const { return h_; }

 private:
#ifdef _WIN32
  Handle h_ = reinterpret_cast<Handle>(-1);
#else
  Handle h_ = -1;
#endif
};

// True when the error (through wrapping) says the file or a parent is missing.
bool IsNotExist(const Error& err);
// True when the error says the target already exists.
bool IsExist(const Error& err);

Result<std::string> ReadFile(const std::string& path);
// Plain write (create or truncate).
Status WriteFile(const std::string& path, std::string_view data, uint32_t perm = 0644);
// Atomic replace: a temporary file next to the target, flushed, closed and
// renamed over the target; the temporary file is removed on failure.
Status WriteFileAtomic(const std::string& path, std::string_view data, uint32_t perm = 0644);

// Creates one directory; fails if it exists.
Status Mkdir(const std::string& path, uint32_t perm = 0755);
Status MkdirAll(const std::string& path, uint32_t perm = 0755);
// Removes a file or an empty directory.
Status Remove(const std::string& path);
// Removes a tree; a missing path is not an error. Links are removed, not followed.
Status RemoveAll(const std::string& path);
// Renames, replacing an existing target file.
Status Rename(const std::string& from, const std::string& to);
Status Chmod(const std::string& path, uint32_t perm);

enum class FileType { kMissing, kFile, kDir, kLink, kOther };
struct FileInfo {
  FileType type = FileType::kMissing;
  int64_t size = 0;
};
// Does not follow a final symbolic link / reparse point.
Result<FileInfo> Lstat(const std::string& path);
Result<FileInfo> Stat(const std::string& path);
// Names in a directory (without "." and "..").
Result<std::vector<std::string>> ListDir(const std::string& path);

// Creates a new file in `dir` named by `pattern` with its last "*" replaced by
// random characters. Returns the open file and its path.
struct TempFile {
  File file;
  std::string path;
};
Result<TempFile> CreateTemp(const std::string& dir, std::string_view pattern);
Result<std::string> MkdirTemp(const std::string& dir, std::string_view pattern);

// Path of the running executable.
Result<std::string> ExecutablePath();
std::string TempDir();
std::string Getenv(const std::string& name);
// Sets a variable of this process's environment (an empty value unsets it on Windows).
Status Setenv(const std::string& name, const std::string& value);
// Random string of [0-9a-z] for temporary names (not for secrets).
std::string RandomName(size_t n);

}  // namespace base
