/*
 * Fills FileIdentity from stat's device and inode numbers; stat follows symbolic links.
 */
#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>

#include "internal/installer/file_identity.h"

namespace lumio::installer {

base::Result<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st;
  // errno is read right after the failing call, before anything can overwrite it.
  if (::stat(path.c_str(), &st) != 0) return base::Fail(base::Error::Errno(errno, "stat " + path));
  FileIdentity id;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  id.isDir = S_ISDIR(st.st_mode);
  return id;
}

}  // namespace lumio::installer
#endif
