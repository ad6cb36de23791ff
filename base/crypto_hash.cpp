// The incremental digests over the platform's HashEngine.
#include "base/hash_engine.h"

namespace base {

// Each hasher owns one engine from the platform's NewHashEngine; the defaulted moves transfer it,
// so a moved-from hasher must not be updated or finished.
Hasher::Hasher(HashAlgorithm alg) : engine_(NewHashEngine(alg)) {}
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;
void Hasher::Update(const void* data, size_t n) { engine_->Update(data, n); }
void Hasher::FinishInto(uint8_t* out, size_t n) { engine_->Finish(out, n); }

Sha1::Sha1() : Hasher(HashAlgorithm::kSha1) {}
// Passes the digest's own size; each platform engine checks it against the algorithm's length.
Sha1Digest Sha1::Finish() {
  Sha1Digest d;
  FinishInto(d.data(), d.size());
  return d;
}

Sha256::Sha256() : Hasher(HashAlgorithm::kSha256) {}
Sha256Digest Sha256::Finish() {
  Sha256Digest d;
  FinishInto(d.data(), d.size());
  return d;
}

}  // namespace base
