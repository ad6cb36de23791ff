/*
 * Holds one process-wide renderer factory behind a mutex. A registered, non-empty factory takes
 * precedence; otherwise the platform's factory is returned.
 */
#include "weft/internal/gpu/renderer.h"

#include "weft/internal/gpu/platform_factory.h"

#include <mutex>

namespace weft::gpu {
namespace {

// Function-local statics are created on first use, which avoids ordering problems between static
// objects.
std::mutex& registryMutex() {
  static std::mutex mu;
  return mu;
}

Factory& registered() {
  static Factory f;
  return f;
}

}  // namespace

void RegisterFactory(Factory f) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registered() = std::move(f);
}

Factory RegisteredFactory() {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    // A copy is returned while the lock is held. An empty registered factory falls through to the
    // platform's.
    if (registered()) return registered();
  }
  return PlatformFactory();
}

}  // namespace weft::gpu
