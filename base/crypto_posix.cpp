// Digests and random bytes through OpenSSL's libcrypto.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "base/crypto.h"
#include "base/hash_engine.h"

namespace base {
namespace {

// One EVP digest context.
class EvpHash : public HashEngine {
 public:
  // The context is allocated and initialized at construction, and failures panic instead of
  // returning, so Update can be called on a constructed object without any setup.
  explicit EvpHash(const EVP_MD* md) : md_(md), ctx_(EVP_MD_CTX_new()) {
    if (ctx_ == nullptr) Panic("crypto: EVP_MD_CTX_new failed");
    Reset();
  }
  ~EvpHash() override { EVP_MD_CTX_free(ctx_); }
  EvpHash(const EvpHash&) = delete;
  EvpHash& operator=(const EvpHash&) = delete;

  void Reset() {
    if (EVP_DigestInit_ex(ctx_, md_, nullptr) != 1) Panic("crypto: EVP_DigestInit_ex failed");
  }
  void Update(const void* data, size_t n) override {
    // Zero-length updates skip the library call, so a null data pointer with n of zero never
    // reaches it.
    if (n > 0 && EVP_DigestUpdate(ctx_, data, n) != 1) Panic("crypto: EVP_DigestUpdate failed");
  }
  void Finish(uint8_t* out, size_t n) override {
    unsigned int len = 0;
    // A returned length other than n means the buffer does not match the digest size. Reset then
    // re-initializes the context so the same object can hash new data.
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

std::unique_ptr<HashEngine> NewHashEngine(HashAlgorithm alg) {
  return std::make_unique<EvpHash>(alg == HashAlgorithm::kSha1 ? EVP_sha1() : EVP_sha256());
}

Status RandomBytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    // RAND_bytes takes an int count, so large spans are filled in pieces of at most INT_MAX bytes.
    size_t n = std::min<size_t>(out.size() - done, INT_MAX);
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) {
      return Fail("crypto: random source failed");
    }
    done += n;
  }
  return {};
}

}  // namespace base
