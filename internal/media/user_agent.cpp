/*
 * Builds the Store user agent once from the compiled-in setup version.
 */
#include "internal/media/msstore.h"

namespace lumio::media {

const std::string& StoreUserAgent() {
  static const std::string ua = std::string("Lumio-Setup/") + LUMIO_SETUP_VERSION;
  return ua;
}

}  // namespace lumio::media
