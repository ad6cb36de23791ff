// The files a catalog is built from. Catalog files are compiled into the
// program (see embed.cmake); tests may supply their own file systems.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace weft::i18n {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Names of the files at the top level.
  virtual base::Result<std::vector<std::string>> List() const = 0;
  virtual base::Result<std::string> Read(std::string_view name) const = 0;
};

// One file compiled into the program.
struct EmbeddedFile {
  std::string_view name;  // path relative to the embedded folder, '/'-separated
  std::string_view data;
};

// A file system over embedded files; the spans' memory must outlive it (the
// generated tables are static).
std::shared_ptr<const FileSystem> EmbeddedFS(std::span<const EmbeddedFile> files);

}  // namespace weft::i18n
