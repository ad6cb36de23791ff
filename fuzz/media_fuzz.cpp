// The HEVC provisioning's parsers of network input: the update service's
// SOAP responses and the update fragments inside them, and the Store
// catalog's JSON. The first byte picks the parser. Escaped text must always
// decode back to text that escapes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/media/msstore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  using lumio::media::XmlNode;
  switch (data[0] % 4) {
    case 0:
      if (auto doc = lumio::media::decodeXML(in)) {
        for (const XmlNode* n : doc->Find({"Body", "SyncUpdatesResponse", "SyncUpdatesResult",
                                           "NewUpdates", "UpdateInfo"})) {
          (void)n->ChildText("Xml");
        }
      }
      break;
    case 1:
      lumio::media::forEachElement(in, [](std::string_view, const auto&) {});
      break;
    case 2:
      (void)lumio::media::parseStoreCatalog(in, "9N4WGH0Z6VHQ");
      break;
    default: {
      const std::string escaped = lumio::media::xmlEscapeText(in);
      auto doc = lumio::media::decodeXML("<a>" + escaped + "</a>");
      if (!doc || lumio::media::xmlEscapeText(doc->text) != escaped) std::abort();
    }
  }
  return 0;
}
