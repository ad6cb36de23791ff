// Message digests (SHA-1, SHA-256) and cryptographically secure random bytes.
// The operating system's providers do the work: BCrypt on Windows, OpenSSL's
// libcrypto elsewhere (where only tests and host tools use them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

using Sha1Digest = std::array<uint8_t, 20>;
using Sha256Digest = std::array<uint8_t, 32>;

enum class HashAlgorithm { kSha1, kSha256 };
class HashEngine;

// What the incremental digests share: the running state on the platform's
// provider, fed piece by piece.
class Hasher {
 public:
  void Update(const void* data, size_t n);
  void Update(std::string_view s) { Update(s.data(), s.size()); }

 protected:
  explicit Hasher(HashAlgorithm alg);
  ~Hasher();
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;
  // Writes the digest of everything added so far; the state then starts over.
  void FinishInto(uint8_t* out, size_t n);

 private:
  std::unique_ptr<HashEngine> engine_;
};

// Incremental SHA-1, for data that arrives in pieces (a download being
// verified while it streams to disk).
class Sha1 : public Hasher {
 public:
  Sha1();
  // The digest of everything added so far; the object then starts over.
  Sha1Digest Finish();
};

// Incremental SHA-256.
class Sha256 : public Hasher {
 public:
  Sha256();
  // The digest of everything added so far; the object then starts over.
  Sha256Digest Finish();
};

Sha1Digest Sha1Of(std::string_view data);
Sha256Digest Sha256Of(std::string_view data);

// Fills `out` from the system's cryptographic random source.
Status RandomBytes(std::span<uint8_t> out);

// Lower-case hexadecimal of the bytes.
std::string HexLower(std::span<const uint8_t> bytes);

}  // namespace base
