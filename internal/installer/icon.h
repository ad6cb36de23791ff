// The shortcut icon: the payload carries the application's icon as a PNG;
// shortcuts and the uninstall entry need a Windows ICO file. The file name
// holds a short hash of the PNG so a changed icon gets a new path, which is
// what the shell's icon cache keys on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/root.h"

namespace lumio::installer {

// Entry sizes of the ICO file, in directory order.
inline constexpr std::array<int, 7> kIconSizes = {16, 24, 32, 48, 64, 128, 256};

// An RGBA picture, rows top to bottom, 4 bytes per pixel with colour
// premultiplied by alpha (the form compositing works in).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pix;  // width * height * 4 bytes

  uint8_t* At(int x, int y) { return &pix[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &pix[(static_cast<size_t>(y) * width + x) * 4]; }
};

struct VersionedIconFile {
  std::string name;  // "lumio-icon-" + 8 hex digits + ".ico"; empty when none
  std::string ico;   // the file's bytes; empty when none
};

// The versioned icon for the installed "icon.png" (or "resources/icon.png");
// both fields empty when there is no usable icon. The caller writes the file.
VersionedIconFile versionedIcon(base::Root& root);

// The versioned file name for the PNG's bytes.
std::string versionedIconName(std::string_view png);

// A seven-entry ICO file for the PNG.
base::Result<std::string> BuildWinICO(std::string_view png);

// The data of the seven entries: bitmaps for sizes below 256, a PNG for 256.
base::Result<std::vector<std::string>> renderIconEntries(std::string_view png);

// A bitmap entry (header, BGRA rows bottom-up, AND mask) for the image.
std::string encodeIconDIB(const RgbaImage& img);

}  // namespace lumio::installer
