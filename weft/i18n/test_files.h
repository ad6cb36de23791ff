// File systems for catalog tests.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "weft/i18n/file_system.h"

namespace weft::i18n::testing {

// An in-memory file system; names listed in `unreadable` fail to read.
class MapFS final : public FileSystem {
 public:
  explicit MapFS(std::map<std::string, std::string> files, std::string unreadable = "")
      : files_(std::move(files)), unreadable_(std::move(unreadable)) {}

  // Names come back in the map's sorted order, and the unreadable name is listed too, so callers
  // meet a listed file that then fails to read.
  base::Result<std::vector<std::string>> List() const override {
    std::vector<std::string> names;
    for (const auto& [name, data] : files_) names.push_back(name);
    return names;
  }
  base::Result<std::string> Read(std::string_view name) const override {
    auto it = files_.find(std::string(name));
    // Fails both for absent names and for the unreadable one; the std::string copy is needed
    // because the map's default comparator cannot search by string_view.
    if (it == files_.end() || name == unreadable_) return base::Fail("read failed");
    return it->second;
  }

 private:
  std::map<std::string, std::string> files_;
  std::string unreadable_;
};

inline std::shared_ptr<const FileSystem> Files(std::map<std::string, std::string> files,
                                               std::string unreadable = "") {
  return std::make_shared<MapFS>(std::move(files), std::move(unreadable));
}

}  // namespace weft::i18n::testing
