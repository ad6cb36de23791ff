// Fuzzes the MessageFormat parser and formatter with catalog-file texts, and
// the tag parser with the same bytes.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "weft/i18n/match.h"
#include "weft/i18n/message.h"
#include "weft/i18n/tag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  weft::i18n::Message message;
  weft::i18n::SyntaxError error;
  if (weft::i18n::internal::ParseMessageTo(text, message, error)) {
    const weft::i18n::Args args = {{"0", 1},        {"n", 21},         {"x", 1.5},
                                   {"name", "Ann"}, {"g", "female"},   {"count", -3},
                                   {"big", 1e300},  {"min", INT64_MIN}};
    for (const char* locale : {"en", "ru", "ar", "fr", "en-XA", "ar-XB"}) {
      (void)weft::i18n::FormatMessage(message, locale, args);
    }
  } else if (error.offset > size) {
    __builtin_trap();  // an error must point inside the message
  }
  if (size < 64) {
    std::string tag = weft::i18n::Normalize(text);
    if (!tag.empty()) {
      (void)weft::i18n::Parent(tag);
      const std::string available[] = {"en", "zh-Hans", "zh-Hant", "es-419"};
      (void)weft::i18n::Match(tag, available);
    }
  }
  return 0;
}
