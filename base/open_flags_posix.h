// The open(2) access and creation flags for each OpenMode, for the POSIX
// sources that open files (by path, and below a Root).
#pragma once

#include <fcntl.h>

#include "base/file.h"

namespace base {

inline int OpenModeFlags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kWriteTruncate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case OpenMode::kWriteExclusive:
      return O_WRONLY | O_CREAT | O_EXCL;
    case OpenMode::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

}  // namespace base
