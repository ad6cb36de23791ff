// How the open dialog's options become the system dialog's settings: the
// start folder and file name, the OK label, and the file-type patterns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "weft/internal/platform/backend.h"

namespace weft::platform {

struct DialogStart {
  std::string Folder;    // empty: the system's choice
  std::string FileName;  // empty: none
  friend bool operator==(const DialogStart&, const DialogStart&) = default;
};

// An existing directory becomes the folder; any other path opens in its
// parent with its base name pre-filled.
DialogStart PlanDialogStart(std::string_view defaultPath, bool isDirectory,
                            base::path::Style style = base::path::kNative);

// The OK button's label: mnemonic underscores removed.
std::string DialogOkLabel(std::string_view label);

struct FileTypeSpec {
  std::string Name;
  std::string Pattern;  // "*.png;*.jpg"
  friend bool operator==(const FileTypeSpec&, const FileTypeSpec&) = default;
};

// "*." + extension per extension ("*" means "*.*", a leading dot is
// dropped), plus the extensions registered for each MIME type.
std::vector<FileTypeSpec> DialogFileTypes(
    const std::vector<FileFilter>& filters,
    const std::function<std::vector<std::string>(std::string_view mime)>& mimeExtensions);

}  // namespace weft::platform
