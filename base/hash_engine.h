// The digest engine under Hasher. The digests are written once; each
// platform's crypto source supplies NewHashEngine on its own provider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/crypto.h"

namespace base {

// One running digest. Failures inside an engine mean a broken system
// provider, which no caller could recover from: engines panic.
class HashEngine {
 public:
  virtual ~HashEngine() = default;
  virtual void Update(const void* data, size_t n) = 0;
  // Writes the digest of everything added so far (`n` is the algorithm's
  // digest size) and starts over.
  virtual void Finish(uint8_t* out, size_t n) = 0;
};

std::unique_ptr<HashEngine> NewHashEngine(HashAlgorithm alg);

}  // namespace base
