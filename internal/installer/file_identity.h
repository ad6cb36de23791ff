// Which file a path denotes, by identity rather than by name: the volume and
// file number on Windows, the device and inode elsewhere. Two names of one
// directory (a different letter case, a link, a short name) compare equal.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace lumio::installer {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool isDir = false;
  bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
};

// Follows links (the identity of what the path finally names).
base::Result<FileIdentity> fileIdentity(const std::string& path);

}  // namespace lumio::installer
