// Digests and random bytes through BCrypt (CNG), which ships with Windows.
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "base/crypto.h"
#include "base/hash_engine.h"

namespace base {
namespace {

// NTSTATUS values with the high bit clear are success or informational codes, so any nonnegative
// status counts as success.
bool ok(NTSTATUS s) { return s >= 0; }

// One BCrypt hash object.
class CngHash : public HashEngine {
 public:
  // The algorithm provider stays open for the object's whole life, and only the hash object is
  // recreated by Reset; digest_len_ is the output size Finish requires from its caller.
  CngHash(const wchar_t* alg, size_t digest_len) : digest_len_(digest_len) {
    if (!ok(BCryptOpenAlgorithmProvider(&alg_, alg, nullptr, 0))) {
      Panic("crypto: BCryptOpenAlgorithmProvider failed");
    }
    Reset();
  }
  ~CngHash() override {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    if (alg_ != nullptr) BCryptCloseAlgorithmProvider(alg_, 0);
  }
  CngHash(const CngHash&) = delete;
  CngHash& operator=(const CngHash&) = delete;

  void Reset() {
    // The previous hash handle is destroyed before a new one is created, since a finished BCrypt
    // hash does not accept more data.
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    hash_ = nullptr;
    // With a null object buffer BCrypt allocates the hash state itself.
    if (!ok(BCryptCreateHash(alg_, &hash_, nullptr, 0, nullptr, 0, 0))) {
      Panic("crypto: BCryptCreateHash failed");
    }
  }
  void Update(const void* data, size_t n) override {
    // BCryptHashData takes a non-const pointer and a ULONG length, so the const is cast away and
    // large inputs are fed in pieces of at most ULONG_MAX bytes.
    auto* p = static_cast<UCHAR*>(const_cast<void*>(data));
    while (n > 0) {
      ULONG chunk = static_cast<ULONG>(std::min<size_t>(n, ULONG_MAX));
      if (!ok(BCryptHashData(hash_, p, chunk, 0))) Panic("crypto: BCryptHashData failed");
      p += chunk;
      n -= chunk;
    }
  }
  void Finish(uint8_t* out, size_t n) override {
    // A length other than the digest size is rejected before the call. Reset afterwards readies
    // the object for new data, matching the hashers' restart after Finish.
    if (n != digest_len_ || !ok(BCryptFinishHash(hash_, out, static_cast<ULONG>(n), 0))) {
      Panic("crypto: BCryptFinishHash failed");
    }
    Reset();
  }

 private:
  size_t digest_len_;
  BCRYPT_ALG_HANDLE alg_ = nullptr;
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::unique_ptr<HashEngine> NewHashEngine(HashAlgorithm alg) {
  if (alg == HashAlgorithm::kSha1) return std::make_unique<CngHash>(BCRYPT_SHA1_ALGORITHM, 20);
  return std::make_unique<CngHash>(BCRYPT_SHA256_ALGORITHM, 32);
}

Status RandomBytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    ULONG n = static_cast<ULONG>(std::min<size_t>(out.size() - done, ULONG_MAX));
    // A null algorithm handle with the system-preferred flag uses the default generator; a failing
    // status is kept in the returned error.
    NTSTATUS s = BCryptGenRandom(nullptr, out.data() + done, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!ok(s)) {
      return Fail(Error::Os(OsCodeKind::kWin32, static_cast<uint32_t>(s),
                            "crypto: BCryptGenRandom failed"));
    }
    done += n;
  }
  return {};
}

}  // namespace base
