#include "weft/internal/gpu/renderer.h"

#include <mutex>

namespace weft::gpu {
namespace {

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
  std::lock_guard<std::mutex> lock(registryMutex());
  return registered();
}

}  // namespace weft::gpu
