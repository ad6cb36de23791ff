// Turns an application folder into a setup file: the setup program (stub),
// then a Zstandard-compressed tar of the folder, the metadata record and the
// trailer that the setup program looks for at its own end.
//
// A stub that is already signed keeps its signature: its certificate table is
// copied with it, the header's security directory entry is cleared (so that
// signing tools see an unsigned file and sign all of it) and the metadata
// records the table's size, from which the setup program's uninstaller copy
// names the table again (internal/installer/bundle.h).
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "internal/installer/bundle.h"

namespace lumio::pack {

// What has been done so far, reported while packing.
struct PackProgress {
  uint64_t bytesRead = 0;  // of the app folder's files
  uint64_t totalBytes = 0;
  int64_t filesRead = 0;  // files read to their end
  int64_t totalFiles = 0;
  uint64_t bytesWritten = 0;  // compressed bytes written so far (lags the reading)
};

struct PackOptions {
  std::string stub;
  std::string appDir;
  std::string out;
  installer::Metadata meta;  // fileCount and installedSize are computed
  int level = 19;
  // Called on the packing thread after every chunk read and every file ended.
  std::function<void(const PackProgress&)> progress;
};

struct PackResult {
  installer::Bundle bundle;  // the written file, as the setup program will see it
};

base::Result<PackResult> Pack(const PackOptions& opts);

}  // namespace lumio::pack
