// Turns an application folder into a setup file: the setup program (stub),
// then a Zstandard-compressed tar of the folder, the metadata record and the
// trailer that the setup program looks for at its own end.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "internal/installer/bundle.h"

namespace lumio::pack {

struct PackOptions {
  std::string stub;
  std::string appDir;
  std::string out;
  installer::Metadata meta;  // fileCount and installedSize are computed
  int level = 19;
  // Called with (bytes packed so far, total bytes) while compressing.
  std::function<void(uint64_t, uint64_t)> progress;
};

struct PackResult {
  installer::Bundle bundle;  // the written file, as the setup program will see it
};

base::Result<PackResult> Pack(const PackOptions& opts);

}  // namespace lumio::pack
