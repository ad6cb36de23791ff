#include "weft/i18n/framework.h"

#include "base/error.h"
#include "weft/i18n/embedded_framework.h"

namespace weft::i18n {

std::shared_ptr<Catalog> Framework() {
  // Built on first use; the files are compiled in, so a failure is a build fault.
  static const std::shared_ptr<Catalog> catalog = [] {
    auto c = NewLibraryCatalog("weft", EmbeddedFS(internal::FrameworkSourceFiles()), "en");
    if (!c) base::Panic(c.error().Message());
    if (auto added = (*c)->Add(EmbeddedFS(internal::FrameworkTranslationFiles())); !added) {
      base::Panic(added.error().Message());
    }
    return *c;
  }();
  return catalog;
}

std::string Text(std::string_view key, const Args& args) {
  return Framework()->Format("", key, args);
}

}  // namespace weft::i18n
