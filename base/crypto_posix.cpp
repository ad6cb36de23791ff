// Digests and random bytes through OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "base/crypto.h"

namespace base {
namespace {

// One EVP digest context; failures of these calls mean a broken library,
// which no caller could recover from.
class EvpHash {
 public:
  explicit EvpHash(const EVP_MD* md) : md_(md), ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr) Panic("crypto: EVP_MD_CTX_new failed");
    Reset();
  }
  ~EvpHash() { EVP_MD_CTX_free(ctx_); }
  EvpHash(const EvpHash&) = delete;
  EvpHash& operator=(const EvpHash&) = delete;

  void Reset() {
    if (EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) Panic("crypto: EVP_DigestInit_ex failed");
  }
  void Update(const void* data, size_t n) {
    if (n > 0 && EVP_DigestUpdate(ctx_, data, n) != 1) Panic("crypto: EVP_DigestUpdate failed");
  }
  void Finish(uint8_t* out, size_t n) {
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx_, out, &len) != 1 || len != n) {
      Panic("crypto: EVP_DigestFinal_ex failed");
    }
    Reset();
  }

 private:
  const EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

}  // namespace

struct Sha1::Impl {
  EvpHash h{EVP_sha1()};
};
struct Sha256::Impl {
  EvpHash h{EVP_sha256()};
};

Sha1::Sha1() : impl_(std::make_unique<Impl>()) {}
Sha1::~Sha1() = default;
Sha1::Sha1(Sha1&&) noexcept = default;
Sha1& Sha1::operator=(Sha1&&) noexcept = default;
void Sha1::Update(const void* data, size_t n) { impl_->h.Update(data, n); }
Sha1Digest Sha1::Finish() {
  Sha1Digest d;
  impl_->h.Finish(d.data(), d.size());
  return d;
}

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
void Sha256::Update(const void* data, size_t n) { impl_->h.Update(data, n); }
Sha256Digest Sha256::Finish() {
  Sha256Digest d;
  impl_->h.Finish(d.data(), d.size());
  return d;
}

Status RandomBytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    size_t n = std::min<size_t>(out.size() - done, INT_MAX);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) {
      return Fail("crypto: random source failed");
    }
    done += n;
  }
  return {};
}

}  // namespace base
