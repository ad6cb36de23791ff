// The setup program's message catalog: one embedded zh-Hans.json whose only
// entry overrides the framework's desktop-shortcut text. Registering it makes
// Simplified Chinese the application language, so the framework's own texts
// (dialog buttons, the folder-picker warning, menu labels) appear in Chinese.
#pragma once

#include <memory>
#include <span>

#include "base/error.h"
#include "weft/i18n/catalog.h"

namespace lumio::locales {

// The embedded catalog files.
std::span<const weft::i18n::EmbeddedFile> Files();

// Builds the catalog from the embedded files under the source language "zh-Hans".
base::Result<std::shared_ptr<weft::i18n::Catalog>> NewSetupCatalog();

// Builds and registers the catalog; called once at program start. The files
// are compiled in, so a failure is a build fault and stops the program with
// the catalog's error.
void Init();

}  // namespace lumio::locales
