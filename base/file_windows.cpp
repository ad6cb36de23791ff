/*
 * Windows implementations of File and the path-based helpers from file.h, compiled only under
 * _WIN32. Paths arrive as UTF-8 and are converted to UTF-16 by W before each wide API call, and
 * names coming back are converted to UTF-8. Failures become Win32 Errors whose message names the
 * operation and path, so IsNotExist and IsExist test the GetLastError code. A File owns one
 * HANDLE, with INVALID_HANDLE_VALUE meaning closed.
 */
#ifdef _WIN32
#include <windows.h>

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"

namespace base {

namespace {
// The default argument captures GetLastError at the call, so this must run before any other API
// call changes the thread's last error.
Error LastErr(std::string_view op, const std::string& p, DWORD code = GetLastError()) {
  std::string what(op);
  what += ' ';
  what += p;
  return Error::Win32(code, what);
}
std::wstring W(const std::string& s) { return Utf8ToWide(s); }
const HANDLE kInvalid = INVALID_HANDLE_VALUE;
}  // namespace

File::~File() {
  if (h_ != kInvalid) CloseHandle(h_);
}
File::File(File&& o) noexcept : h_(o.h_) { o.h_ = kInvalid; }
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (h_ != kInvalid) CloseHandle(h_);
    h_ = o.h_;
    o.h_ = kInvalid;
  }
  return *this;
}
File File::FromHandle(Handle h) {
  File f;
  f.h_ = h;
  return f;
}

// The perm argument is unused on this platform.
Result<File> File::Open(const std::string& path, OpenMode mode, uint32_t) {
  DWORD access = 0, disp = 0;
  // Every mode shares read, write and delete access, so other handles may open, rename or delete
  // the file while this one is open.
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  switch (mode) {
    case OpenMode::kRead:
      access = GENERIC_READ;
      disp = OPEN_EXISTING;
      break;
    case OpenMode::kWriteTruncate:
      access = GENERIC_WRITE;
      disp = CREATE_ALWAYS;
      break;
    case OpenMode::kWriteExclusive:
      access = GENERIC_WRITE;
      disp = CREATE_NEW;
      break;
    case OpenMode::kAppend:
      // FILE_APPEND_DATA without general write access makes every write land at the current end of
      // the file, even with several handles open, which the append test relies on.
      access = FILE_APPEND_DATA | SYNCHRONIZE;
      disp = OPEN_ALWAYS;
      break;
  }
  HANDLE h =
      CreateFileW(W(path).c_str(), access, share, nullptr, disp, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == kInvalid) return Fail(LastErr("open", path));
  return FromHandle(h);
}

bool File::IsOpen() const { return h_ != kInvalid; }

Result<size_t> File::Read(void* buf, size_t n) {
  DWORD got = 0;
  // Caps each request at 0x40000000 bytes (2^30) to fit a DWORD; larger requests return a short
  // count that callers must loop over.
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!::ReadFile(h_, buf, want, &got, nullptr)) {
    DWORD e = GetLastError();
    // A broken pipe or an end of file reported as an error is returned as 0 bytes, the end-of-file
    // signal Read promises.
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return size_t{0};
    return Fail(Error::Win32(e, "read"));
  }
  return static_cast<size_t>(got);
}

Result<size_t> File::ReadAt(void* buf, size_t n, int64_t offset) {
  OVERLAPPED ov{};
  // Splits the 64-bit offset into two DWORD halves; for example 0x100000010 gives Offset 0x10 and
  // OffsetHigh 1.
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  DWORD want = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
  if (!::ReadFile(h_, buf, want, &got, &ov)) {
    DWORD e = GetLastError();
    // ERROR_HANDLE_EOF means the offset is at or past the end; it is reported as 0 bytes, so
    // ReadFullAt turns it into its end-of-file error.
    if (e == ERROR_HANDLE_EOF) return size_t{0};
    return Fail(Error::Win32(e, "read"));
  }
  return static_cast<size_t>(got);
}

Status File::Write(const void* buf, size_t n) {
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
    DWORD wrote = 0;
    if (!::WriteFile(h_, p, chunk, &wrote, nullptr))
      return Fail(Error::Win32(GetLastError(), "write"));
    // Advances by the bytes actually written and continues in chunks of at most 2^30 bytes until
    // all n are written.
    p += wrote;
    n -= wrote;
  }
  return {};
}

Result<int64_t> File::Size() const {
  LARGE_INTEGER sz;
  if (!GetFileSizeEx(h_, &sz)) return Fail(Error::Win32(GetLastError(), "stat"));
  return static_cast<int64_t>(sz.QuadPart);
}

Status File::Sync() {
  if (!FlushFileBuffers(h_)) return Fail(Error::Win32(GetLastError(), "flush"));
  return {};
}

Status File::Close() {
  if (h_ == kInvalid) return {};
  HANDLE h = h_;
  // Marks the handle closed before CloseHandle, so the destructor never closes it again, even when
  // CloseHandle fails.
  h_ = kInvalid;
  if (!CloseHandle(h)) return Fail(Error::Win32(GetLastError(), "close"));
  return {};
}

bool IsNotExist(const Error& err) {
  int64_t c = OsCode(err, OsCodeKind::kWin32);
  // Both codes count, since a missing intermediate directory yields ERROR_PATH_NOT_FOUND.
  return c == ERROR_FILE_NOT_FOUND || c == ERROR_PATH_NOT_FOUND;
}
bool IsExist(const Error& err) {
  int64_t c = OsCode(err, OsCodeKind::kWin32);
  // CreateFileW with CREATE_NEW reports ERROR_FILE_EXISTS, while CreateDirectoryW reports
  // ERROR_ALREADY_EXISTS; both mean the target exists.
  return c == ERROR_FILE_EXISTS || c == ERROR_ALREADY_EXISTS;
}

Status Mkdir(const std::string& p, uint32_t) {
  if (!CreateDirectoryW(W(p).c_str(), nullptr)) return Fail(LastErr("mkdir", p));
  return {};
}

Status MkdirAll(const std::string& p, uint32_t perm) {
  DWORD attr = GetFileAttributesW(W(p).c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) {
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return {};
    return Fail(LastErr("mkdir", p, ERROR_DIRECTORY));
  }
  std::string parent = path::Dir(p);
  // Recursion stops at a drive root such as "C:" or "C:\" (two or three characters with ':'
  // second), at "." and when Dir returns the path unchanged.
  if (parent != p && parent != "." &&
      !(parent.size() <= 3 && parent.size() >= 2 && parent[1] == ':')) {
    if (auto s = MkdirAll(parent, perm); !s) return s;
  }
  if (!CreateDirectoryW(W(p).c_str(), nullptr)) {
    DWORD e = GetLastError();
    // Checks again after a failed create, so a directory created concurrently still counts as
    // success.
    attr = GetFileAttributesW(W(p).c_str());
    if (e == ERROR_ALREADY_EXISTS && attr != INVALID_FILE_ATTRIBUTES &&
        (attr & FILE_ATTRIBUTE_DIRECTORY)) {
      return {};
    }
    return Fail(LastErr("mkdir", p, e));
  }
  return {};
}

Status Remove(const std::string& p) {
  std::wstring w = W(p);
  if (DeleteFileW(w.c_str())) return {};
  DWORD e = GetLastError();
  if (RemoveDirectoryW(w.c_str())) return {};
  DWORD attr = GetFileAttributesW(w.c_str());
  // If the path is still a directory, RemoveDirectoryW's error (for example for a non-empty
  // directory) is reported; otherwise DeleteFileW's error is.
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail(LastErr("remove", p));
  }
  return Fail(LastErr("remove", p, e));
}

Status RemoveAll(const std::string& p) {
  std::wstring w = W(p);
  DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
    return Fail(LastErr("stat", p, e));
  }
  // Only real directories are descended into; a directory carrying a reparse point (a junction or
  // directory symlink) is removed as a link below, leaving its target untouched.
  if ((attr & FILE_ATTRIBUTE_DIRECTORY) && !(attr & FILE_ATTRIBUTE_REPARSE_POINT)) {
    auto names = ListDir(p);
    if (!names) return Fail(names.error());
    for (const auto& n : *names) {
      if (auto s = RemoveAll(path::Join(p, n)); !s) return s;
    }
    if (!RemoveDirectoryW(w.c_str())) return Fail(LastErr("rmdir", p));
    return {};
  }
  // Clears the read-only attribute first, because DeleteFileW refuses read-only files.
  if (attr & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(w.c_str(), attr & ~FILE_ATTRIBUTE_READONLY);
  if (attr & FILE_ATTRIBUTE_DIRECTORY) {
    // A directory junction or symlink: remove the link itself.
    if (!RemoveDirectoryW(w.c_str())) return Fail(LastErr("rmdir", p));
    return {};
  }
  if (!DeleteFileW(w.c_str())) return Fail(LastErr("remove", p));
  return {};
}

Status Rename(const std::string& from, const std::string& to) {
  // MOVEFILE_REPLACE_EXISTING lets the rename overwrite an existing target, which WriteFileAtomic
  // depends on.
  if (!MoveFileExW(W(from).c_str(), W(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return Fail(LastErr("rename", from + " " + to));
  }
  return {};
}

Status Chmod(const std::string& p, uint32_t perm) {
  std::wstring w = W(p);
  DWORD attr = GetFileAttributesW(w.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return Fail(LastErr("chmod", p));
  // Only the owner-write bit 0200 is mapped: 0644 clears FILE_ATTRIBUTE_READONLY and 0444 sets it;
  // the attributes are written only when they change.
  DWORD want = (perm & 0200) ? (attr & ~FILE_ATTRIBUTE_READONLY) : (attr | FILE_ATTRIBUTE_READONLY);
  if (want != attr && !SetFileAttributesW(w.c_str(), want)) return Fail(LastErr("chmod", p));
  return {};
}

namespace {
Result<FileInfo> StatImpl(const std::string& p, bool follow) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(W(p).c_str(), GetFileExInfoStandard, &d)) {
    return Fail(LastErr(follow ? "stat" : "lstat", p));
  }
  FileInfo fi;
  fi.size = static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
  // follow only changes how a reparse point is classified: Lstat reports it as kLink, while Stat
  // classifies it as a directory or file by its attributes.
  if (!follow && (d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    fi.type = FileType::kLink;
  } else if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    fi.type = FileType::kDir;
  } else {
    fi.type = FileType::kFile;
  }
  return fi;
}
}  // namespace

Result<FileInfo> Lstat(const std::string& p) { return StatImpl(p, false); }
Result<FileInfo> Stat(const std::string& p) { return StatImpl(p, true); }

Result<std::vector<std::string>> ListDir(const std::string& p) {
  WIN32_FIND_DATAW fd;
  // Lists with the wildcard pattern Join(p, "*"); the first entry comes from FindFirstFileW, and
  // the loop ends when FindNextFileW fails.
  HANDLE h = FindFirstFileW(W(path::Join(p, "*")).c_str(), &fd);
  if (h == kInvalid) return Fail(LastErr("open", p));
  std::vector<std::string> out;
  do {
    std::wstring_view n = fd.cFileName;
    if (n != L"." && n != L"..") out.push_back(WideToUtf8(n));
  } while (FindNextFileW(h, &fd));
  DWORD e = GetLastError();
  FindClose(h);
  // ERROR_NO_MORE_FILES is the normal end of the listing; any other code is a failure.
  if (e != ERROR_NO_MORE_FILES) return Fail(LastErr("readdir", p, e));
  return out;
}

Result<std::string> ExecutablePath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Fail(Error::Win32(GetLastError(), "GetModuleFileName"));
    // A result shorter than the buffer is complete; a result that fills the buffer means
    // truncation, so the buffer doubles, up to 32768 characters.
    if (n < buf.size()) {
      buf.resize(n);
      return WideToUtf8(buf);
    }
    if (buf.size() >= 32768)
      return Fail(Error::Win32(ERROR_INSUFFICIENT_BUFFER, "GetModuleFileName"));
    buf.resize(buf.size() * 2);
  }
}

std::string TempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  // Zero means failure, and a value above the buffer size is the length needed, so both fall back
  // to the Windows temp directory.
  if (n == 0 || n > MAX_PATH + 1) return "C:\\Windows\\Temp";
  std::string t = WideToUtf8(std::wstring_view(buf, n));
  while (t.size() > 3 && (t.back() == '\\' || t.back() == '/')) t.pop_back();
  return t;
}

std::string Getenv(const std::string& name) {
  std::wstring w = W(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  // The sizing call returns the length including the terminator, and 0 means unset or empty, both
  // giving "". The second call returns the length without the terminator, hence the resize.
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
  buf.resize(n);
  return WideToUtf8(buf);
}

Status Setenv(const std::string& name, const std::string& value) {
  // Passing nullptr deletes the variable, so an empty value unsets it.
  if (!SetEnvironmentVariableW(W(name).c_str(), value.empty() ? nullptr : W(value).c_str())) {
    return Fail(Error::Win32(GetLastError(), "SetEnvironmentVariableW"));
  }
  return {};
}

}  // namespace base
#endif
