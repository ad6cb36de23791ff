#ifdef _WIN32
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <unordered_map>

#include "base/path.h"
#include "base/root.h"
#include "base/utf.h"

namespace base {

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ERROR_CANT_RESOLVE_FILENAME: the element is a link we will not follow.
constexpr DWORD kErrLink = 1921;
constexpr ULONG kFileOpen = 1, kFileCreate = 2, kFileOpenIf = 3, kFileOverwriteIf = 5;
constexpr ULONG kDirectoryFile = 0x1, kSyncIo = 0x20, kNonDirectoryFile = 0x40,
                kDeleteOnClose = 0x1000;
// IO_STATUS_BLOCK.Information after NtCreateFile made a new file.
constexpr ULONG_PTR kFileCreated = 2;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = nullptr;
    }
    return *this;
  }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace

// The directory is held open; every operation opens path elements relative to
// their parent's handle (NtCreateFile with a root directory) with
// FILE_OPEN_REPARSE_POINT and refuses any element that is a reparse point, so
// junctions and symbolic links inside the tree are never followed.
//
// Directories opened that way stay open in `dirs` (keyed by their relative
// path, ASCII letters folded), so a run of operations in one directory opens
// its ancestors once instead of once per operation: each cached handle was
// checked when it was opened, and a handle keeps naming the same directory.
// A Remove or Rename drops the entries at and below its path first, so no
// handle outlives, or keeps alive, a directory the root itself deletes or moves.
struct Root::Impl {
  HANDLE h = INVALID_HANDLE_VALUE;
  std::unordered_map<std::string, Handle> dirs;
  ~Impl() {
    dirs.clear();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  void Forget(const std::vector<std::string>& parts) {
    const std::string key = KeyOf(parts, parts.size());
    std::erase_if(dirs, [&](const auto& e) {
      return e.first == key || (e.first.size() > key.size() && e.first.starts_with(key) &&
                                e.first[key.size()] == '\\');
    });
  }
  static std::string KeyOf(const std::vector<std::string>& parts, size_t n) {
    std::string key;
    for (size_t i = 0; i < n; ++i) {
      if (i) key += '\\';
      key += AsciiLower(parts[i]);
    }
    return key;
  }
};

namespace {

// At most this many directories stay open; beyond it they are opened per use.
constexpr size_t kMaxOpenDirs = 512;

Error ErrAt(std::string_view op, const Root& r, std::string_view rel, DWORD code) {
  return Error::Win32(code, std::string(op) + " " + r.Join(rel));
}

// Opens `name` relative to `parent`, never following it when it is a link
// (an empty name opens `parent` itself); returns a Win32 error code or 0.
// `created` (optional) tells whether the call made a new file or directory.
DWORD OpenNoFollow(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
                   ULONG options, Handle& out, bool* created = nullptr) {
  UNICODE_STRING us;
  us.Buffer = const_cast<PWSTR>(name.c_str());
  us.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  us.MaximumLength = us.Length;
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  NTSTATUS st = NtCreateFile(&h, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &oa, &io, nullptr,
                             FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
                             options | kSyncIo | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (st < 0) return RtlNtStatusToDosError(st);
  out = Handle(h);
  if (created) *created = io.Information == kFileCreated;
  return 0;
}

// The attributes of an open file or directory. Only the attributes are asked
// for: GetFileInformationByHandle also gathers the volume serial number and
// the file index, which costs a volume query per call (under Wine a round
// trip through the mount manager and a walk up every ancestor directory).
DWORD QueryAttributes(HANDLE h, DWORD& attrs) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) {
    return GetLastError();
  }
  attrs = info.FileAttributes;
  return 0;
}

// Like OpenNoFollow, and refuses an element that is a link. What the call
// itself created cannot be a link, so only an existing element is checked.
DWORD NtOpen(HANDLE parent, const std::wstring& name, ACCESS_MASK access, ULONG disposition,
             ULONG options, Handle& out) {
  bool created = false;
  if (DWORD e = OpenNoFollow(parent, name, access, disposition, options, out, &created)) return e;
  if (created) return 0;
  DWORD attrs = 0;
  if (DWORD e = QueryAttributes(out.get(), attrs)) return e;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    out.reset();
    return kErrLink;
  }
  return 0;
}

FileType TypeOf(DWORD attrs) {
  return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) ? FileType::kLink
         : (attrs & FILE_ATTRIBUTE_DIRECTORY)   ? FileType::kDir
                                                : FileType::kFile;
}

// Marks an open file or directory for deletion. A read-only one cannot be
// deleted as it is, so its attribute is cleared and the deletion tried
// again; if that still fails the attribute is put back. Returns a Win32
// error code or 0.
DWORD DeleteByHandle(HANDLE h) {
  FILE_DISPOSITION_INFO d{TRUE};
  if (SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d)) return 0;
  DWORD e = GetLastError();
  FILE_BASIC_INFO basic;
  if (e != ERROR_ACCESS_DENIED ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    return e;
  }
  const DWORD attrs = basic.FileAttributes;
  // Zero times leave the times as they are; FILE_ATTRIBUTE_NORMAL stands for
  // "no attributes", which zero would not.
  basic = {};
  basic.FileAttributes = (attrs & ~FILE_ATTRIBUTE_READONLY) ? (attrs & ~FILE_ATTRIBUTE_READONLY)
                                                            : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return e;
  if (SetFileInformationByHandle(h, FileDispositionInfo, &d, sizeof d)) return 0;
  e = GetLastError();
  basic.FileAttributes = attrs;
  (void)SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  return e;
}

struct Parent {
  Handle owned;
  HANDLE h = nullptr;
  std::wstring leaf;
};

Result<std::vector<std::string>> Split(const Root& r, std::string_view rel) {
  auto parts = Root::SplitRelative(rel);
  if (!parts) return parts;
  for (const auto& p : *parts) {
    // A colon would name an alternate data stream of a file.
    if (p.find(':') != std::string::npos) return Fail(ErrAt("open", r, rel, ERROR_INVALID_NAME));
  }
  return parts;
}

Status OpenParent(Root::Impl& impl, const std::vector<std::string>& parts, const Root& r,
                  std::string_view rel, Parent& out) {
  out.h = impl.h;
  std::string key;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i) key += '\\';
    key += AsciiLower(parts[i]);
    if (auto it = impl.dirs.find(key); it != impl.dirs.end()) {
      out.h = it->second.get();
      continue;
    }
    Handle next;
    DWORD e = NtOpen(out.h, Utf8ToWide(parts[i]), FILE_LIST_DIRECTORY | FILE_TRAVERSE, kFileOpen,
                     kDirectoryFile, next);
    if (e) return Fail(ErrAt("open", r, rel, e == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : e));
    if (impl.dirs.size() < kMaxOpenDirs) {
      out.h = impl.dirs.emplace(key, std::move(next)).first->second.get();
    } else {
      out.owned = std::move(next);
      out.h = out.owned.get();
    }
  }
  out.leaf = parts.empty() ? L"" : Utf8ToWide(parts.back());
  return {};
}

// Opens directory `rel` for listing: always a handle of its own (the root's
// too), since a listing position lives in the handle and a handle that was
// listed before may not start over.
Status OpenDirForListing(Root::Impl& impl, const std::vector<std::string>& parts, const Root& r,
                         std::string_view rel, ACCESS_MASK access, Handle& out) {
  Parent p;
  if (auto st = OpenParent(impl, parts, r, rel, p); !st) return st;
  if (DWORD e = NtOpen(p.h, parts.empty() ? std::wstring() : p.leaf, access, kFileOpen,
                       kDirectoryFile, out)) {
    return Fail(ErrAt("open", r, rel, e));
  }
  return {};
}

// Calls `fn` with the name and attributes of every entry of an open
// directory ("." and ".." left out); returns a Win32 error code or 0.
template <typename Fn>
DWORD ReadDirectory(HANDLE dh, Fn&& fn) {
  alignas(8) unsigned char buf[16384];
  FILE_INFO_BY_HANDLE_CLASS cls = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(dh, cls, buf, sizeof buf)) {
      DWORD e = GetLastError();
      return e == ERROR_NO_MORE_FILES ? 0 : e;
    }
    cls = FileIdBothDirectoryInfo;
    auto* e = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(buf);
    for (;;) {
      std::wstring_view n(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (n != L"." && n != L"..") fn(n, e->FileAttributes);
      if (e->NextEntryOffset == 0) break;
      e = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<unsigned char*>(e) +
                                                   e->NextEntryOffset);
    }
  }
}

}  // namespace

Root::Root() = default;
Root::~Root() = default;
Root::Root(Root&&) noexcept = default;
Root& Root::operator=(Root&&) noexcept = default;

Result<Root> Root::Open(const std::string& dir) {
  HANDLE h = CreateFileW(Utf8ToWide(dir).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                         kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(Error::Win32(GetLastError(), "openroot " + dir));
  DWORD attrs = 0;
  if (QueryAttributes(h, attrs) != 0 || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return Fail(Error::Win32(ERROR_DIRECTORY, "openroot " + dir));
  }
  Root r;
  r.path_ = dir;
  r.impl_ = std::make_unique<Impl>();
  r.impl_->h = h;
  return r;
}

Status Root::Close() {
  impl_.reset();
  return {};
}

Status Root::Mkdir(std::string_view rel, uint32_t) {
  auto parts = Split(*this, rel);
  if (!parts) return Fail(parts.error());
  if (parts->empty()) return Fail(ErrAt("mkdir", *this, rel, ERROR_ALREADY_EXISTS));
  Parent p;
  if (auto st = OpenParent(*impl_, *parts, *this, rel, p); !st) return st;
  Handle h;
  if (DWORD e = NtOpen(p.h, p.leaf, FILE_LIST_DIRECTORY, kFileCreate, kDirectoryFile, h)) {
    return Fail(ErrAt("mkdir", *this, rel, e));
  }
  return {};
}

Result<File> Root::OpenFile(std::string_view rel, OpenMode mode, uint32_t) {
  auto parts = Split(*this, rel);
  if (!parts) return Fail(parts.error());
  if (parts->empty()) return Fail(ErrAt("open", *this, rel, ERROR_ACCESS_DENIED));
  Parent p;
  if (auto st = OpenParent(*impl_, *parts, *this, rel, p); !st) return Fail(st.error());
  ACCESS_MASK access = mode == OpenMode::kRead     ? GENERIC_READ
                       : mode == OpenMode::kAppend ? FILE_APPEND_DATA | SYNCHRONIZE
                                                   : GENERIC_WRITE;
  ULONG disp = mode == OpenMode::kRead            ? kFileOpen
               : mode == OpenMode::kWriteTruncate ? kFileOverwriteIf
               : mode == OpenMode::kAppend        ? kFileOpenIf
                                                  : kFileCreate;
  Handle h;
  if (DWORD e = NtOpen(p.h, p.leaf, access, disp, kNonDirectoryFile, h)) {
    return Fail(ErrAt("open", *this, rel, e));
  }
  return File::FromHandle(h.release());
}

Result<FileInfo> Root::Lstat(std::string_view rel) {
  auto parts = Split(*this, rel);
  if (!parts) return Fail(parts.error());
  Parent p;
  if (auto st = OpenParent(*impl_, *parts, *this, rel, p); !st) return Fail(st.error());
  // Open the element itself without following it, whatever it is.
  Handle h;
  if (DWORD e = OpenNoFollow(p.h, parts->empty() ? std::wstring() : p.leaf, 0, kFileOpen, 0, h)) {
    return Fail(ErrAt("lstat", *this, rel, e));
  }
  DWORD attrs = 0;
  if (DWORD e = QueryAttributes(h.get(), attrs)) return Fail(ErrAt("lstat", *this, rel, e));
  FileInfo fi;
  fi.type = TypeOf(attrs);
  if (fi.type == FileType::kFile) {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &standard, sizeof standard)) {
      return Fail(ErrAt("lstat", *this, rel, GetLastError()));
    }
    fi.size = standard.EndOfFile.QuadPart;
  }
  return fi;
}

Status Root::Remove(std::string_view rel) {
  auto parts = Split(*this, rel);
  if (!parts) return Fail(parts.error());
  if (parts->empty()) return Fail(ErrAt("remove", *this, rel, ERROR_ACCESS_DENIED));
  impl_->Forget(*parts);
  Parent p;
  if (auto st = OpenParent(*impl_, *parts, *this, rel, p); !st) return st;
  // A link is removed itself, never its target.
  Handle h;
  if (DWORD e = OpenNoFollow(p.h, p.leaf, DELETE | FILE_WRITE_ATTRIBUTES, kFileOpen, 0, h)) {
    return Fail(ErrAt("remove", *this, rel, e));
  }
  if (DWORD e = DeleteByHandle(h.get())) return Fail(ErrAt("remove", *this, rel, e));
  return {};
}

Result<FileType> Root::RemoveRegularFile(std::string_view rel) {
  auto parts = Split(*this, rel);
  if (!parts) return Fail(parts.error());
  if (parts->empty()) return FileType::kDir;
  Parent p;
  if (auto st = OpenParent(*impl_, *parts, *this, rel, p); !st) {
    if (IsNotExist(st.error())) return FileType::kMissing;
    return Fail(st.error());
  }
  Handle h;
  if (DWORD e = OpenNoFollow(p.h, p.leaf, DELETE | FILE_WRITE_ATTRIBUTES, kFileOpen, 0, h)) {
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return FileType::kMissing;
    // Deleting is refused (a directory someone holds open, say): what is
    // there decides whether that matters.
    auto info = Lstat(rel);
    if (info && info->type != FileType::kFile) return info->type;
    return Fail(ErrAt("remove", *this, rel, e));
  }
  DWORD attrs = 0;
  if (DWORD e = QueryAttributes(h.get(), attrs)) return Fail(ErrAt("remove", *this, rel, e));
  if (FileType t = TypeOf(attrs); t != FileType::kFile) return t;
  if (DWORD e = DeleteByHandle(h.get())) return Fail(ErrAt("remove", *this, rel, e));
  return FileType::kFile;
}

Status Root::Rename(std::string_view from, std::string_view to) {
  auto fparts = Split(*this, from);
  if (!fparts) return Fail(fparts.error());
  auto tparts = Split(*this, to);
  if (!tparts) return Fail(tparts.error());
  if (fparts->empty() || tparts->empty()) {
    return Fail(ErrAt("rename", *this, from, ERROR_ACCESS_DENIED));
  }
  impl_->Forget(*fparts);
  impl_->Forget(*tparts);
  Parent fp, tp;
  if (auto st = OpenParent(*impl_, *fparts, *this, from, fp); !st) return st;
  if (auto st = OpenParent(*impl_, *tparts, *this, to, tp); !st) return st;
  std::string what = std::string(from) + " -> " + std::string(to);
  Handle h;
  if (DWORD e = OpenNoFollow(fp.h, fp.leaf, DELETE, kFileOpen, 0, h)) {
    return Fail(ErrAt("rename", *this, what, e));
  }
  // FILE_RENAME_INFORMATION with the target's parent as root directory, so
  // the new name is resolved relative to a handle we checked, not by path.
  std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFO) + tp.leaf.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = tp.h;
  info->FileNameLength = static_cast<DWORD>(tp.leaf.size() * sizeof(wchar_t));
  std::copy(tp.leaf.begin(), tp.leaf.end(), info->FileName);
  constexpr auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);
  IO_STATUS_BLOCK io{};
  NTSTATUS st = NtSetInformationFile(h.get(), &io, info, static_cast<ULONG>(buf.size()),
                                     kFileRenameInformation);
  if (st < 0) return Fail(ErrAt("rename", *this, what, RtlNtStatusToDosError(st)));
  return {};
}

Result<std::vector<std::string>> Root::ListDir(std::string_view rel) {
  auto parts = Split(*this, rel);
  if (!parts) return Fail(parts.error());
  Handle dir;
  if (auto st = OpenDirForListing(*impl_, *parts, *this, rel, FILE_LIST_DIRECTORY, dir); !st) {
    return Fail(st.error());
  }
  std::vector<std::string> out;
  if (DWORD e = ReadDirectory(dir.get(),
                              [&](std::wstring_view n, DWORD) { out.push_back(WideToUtf8(n)); })) {
    return Fail(ErrAt("readdir", *this, rel, e));
  }
  return out;
}

std::vector<Result<FileType>> Root::RemoveRegularFiles(std::string_view dir,
                                                       std::span<const std::string> names) {
  std::vector<Result<FileType>> out;
  out.reserve(names.size());
  auto parts = Split(*this, dir);
  Handle dh;
  Status opened =
      parts ? OpenDirForListing(*impl_, *parts, *this, dir, FILE_LIST_DIRECTORY | FILE_TRAVERSE, dh)
            : Status(Fail(parts.error()));
  if (!opened) {
    const bool missing = IsNotExist(opened.error());
    for (size_t i = 0; i < names.size(); ++i) {
      out.push_back(missing ? Result<FileType>(FileType::kMissing) : Fail(opened.error()));
    }
    return out;
  }
  // What the directory holds, by name with ASCII letters folded; a name with
  // other letters is looked up on its own below, so case rules beyond ASCII
  // stay the file system's.
  std::unordered_map<std::string, DWORD> listed;
  bool nonAscii = false;
  if (DWORD e = ReadDirectory(dh.get(), [&](std::wstring_view n, DWORD attrs) {
        std::string name = WideToUtf8(n);
        nonAscii = nonAscii || !IsAscii(name);
        listed.emplace(AsciiLower(name), attrs);
      })) {
    for (size_t i = 0; i < names.size(); ++i) out.push_back(Fail(ErrAt("readdir", *this, dir, e)));
    return out;
  }
  for (const std::string& name : names) {
    const std::string rel = path::Join(dir, name);
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) {
      out.push_back(RemoveRegularFile(rel));
      continue;
    }
    auto it = listed.find(AsciiLower(name));
    if (it == listed.end()) {
      out.push_back(nonAscii || !IsAscii(name) ? RemoveRegularFile(rel)
                                               : Result<FileType>(FileType::kMissing));
      continue;
    }
    if (FileType t = TypeOf(it->second); t != FileType::kFile) {
      out.push_back(t);
      continue;
    }
    // A plain file by the listing: one open that deletes it on close. The
    // open neither follows a link nor accepts a directory, so should the
    // entry have changed since the listing, nothing outside is touched.
    // A read-only file (or a refusal) takes the way that clears the attribute.
    Handle h;
    DWORD e = (it->second & FILE_ATTRIBUTE_READONLY)
                  ? ERROR_ACCESS_DENIED
                  : OpenNoFollow(dh.get(), Utf8ToWide(name), DELETE, kFileOpen,
                                 kNonDirectoryFile | kDeleteOnClose, h);
    if (e == 0) {
      h.reset();
      out.push_back(FileType::kFile);
    } else if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
      out.push_back(FileType::kMissing);
    } else {
      out.push_back(RemoveRegularFile(rel));
    }
  }
  return out;
}

}  // namespace base
#endif
