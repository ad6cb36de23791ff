/*
 * Builds the setup catalog from the embedded files with zh-Hans as source language; Init registers
 * it and panics when building fails.
 */
#include "locales/catalog_gen.h"

namespace lumio::locales {

base::Result<std::shared_ptr<weft::i18n::Catalog>> NewSetupCatalog() {
  return weft::i18n::NewCatalog(weft::i18n::EmbeddedFS(Files()), "zh-Hans");
}

void Init() {
  auto catalog = NewSetupCatalog();
  if (!catalog) base::Panic(catalog.error().Message());
  weft::i18n::Register(*catalog);
}

}  // namespace lumio::locales
