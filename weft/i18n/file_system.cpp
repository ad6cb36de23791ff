/*
 * Serves a fixed span of compiled-in files through the FileSystem interface. EmbeddedFS wraps the
 * span in a shared Embedded object without copying the file bytes, and Read copies one file's
 * bytes into a new string on each call.
 */
#include "weft/i18n/file_system.h"

namespace weft::i18n {
namespace {

class Embedded final : public FileSystem {
 public:
  explicit Embedded(std::span<const EmbeddedFile> files) : files_(files) {}

  base::Result<std::vector<std::string>> List() const override {
    std::vector<std::string> names;
    for (const auto& f : files_) {
      // Names containing '/' are left out, so files in subfolders can still be read by name but
      // are never listed.
      if (f.name.find('/') == std::string_view::npos) names.emplace_back(f.name);
    }
    return names;
  }

  base::Result<std::string> Read(std::string_view name) const override {
    for (const auto& f : files_) {
      // Linear search: with duplicate names the first entry wins.
      if (f.name == name) return std::string(f.data);
    }
    return base::Fail("open " + std::string(name) + ": file does not exist");
  }

 private:
  std::span<const EmbeddedFile> files_;
};

}  // namespace

std::shared_ptr<const FileSystem> EmbeddedFS(std::span<const EmbeddedFile> files) {
  return std::make_shared<Embedded>(files);
}

}  // namespace weft::i18n
