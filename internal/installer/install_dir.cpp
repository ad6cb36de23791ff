/*
 * Cleans the requested install directory. It keeps that directory when it matches the registered
 * one case-insensitively, is named Lumio, or cannot be listed or is empty; otherwise it appends a
 * Lumio folder.
 */
#include "internal/installer/install_dir.h"

#include "base/file.h"
#include "base/path.h"
#include "base/utf.h"

namespace lumio::installer {

std::string ResolveInstallDir(const std::string& requested, const std::string& registered) {
  std::string_view trimmed = base::TrimSpace(requested);
  if (trimmed.empty()) return "";
  std::string dir = base::path::Clean(trimmed);
  if (!registered.empty() && base::EqualFold(base::path::Clean(registered), dir)) return dir;
  if (base::EqualFold(base::path::Base(dir), "Lumio")) return dir;
  auto names = base::ListDir(dir);
  if (!names || names->empty()) return dir;
  return base::path::Join(dir, "Lumio");
}

}  // namespace lumio::installer
