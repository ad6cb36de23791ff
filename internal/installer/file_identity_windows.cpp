#ifdef _WIN32
#include <windows.h>

#include "base/utf.h"
#include "internal/installer/file_identity.h"

namespace lumio::installer {

base::Result<FileIdentity> fileIdentity(const std::string& path) {
  // No access rights are needed to read the identity; share everything so a
  // running executable or an open directory can be queried.
  HANDLE h = CreateFileW(base::Utf8ToWide(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return base::Fail(base::Error::Win32(GetLastError(), "open " + path));
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  DWORD err = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) return base::Fail(base::Error::Win32(err, "query " + path));
  FileIdentity id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.isDir = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return id;
}

}  // namespace lumio::installer
#endif
