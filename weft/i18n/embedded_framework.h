// The framework catalog's files, compiled in by embed.cmake.
#pragma once

#include <span>

#include "weft/i18n/file_system.h"

namespace weft::i18n::internal {

std::span<const EmbeddedFile> FrameworkSourceFiles();       // en.json
std::span<const EmbeddedFile> FrameworkTranslationFiles();  // zh-Hans.json

}  // namespace weft::i18n::internal
