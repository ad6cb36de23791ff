/*
 * Builds the one-shot digests on the incremental hashers and writes bytes as hex, high nibble
 * first and two characters per byte, so 0x3f becomes "3f".
 */
#include "base/crypto.h"

namespace base {

Sha1Digest Sha1Of(std::string_view data) {
  Sha1 h;
  h.Update(data);
  return h.Finish();
}

Sha256Digest Sha256Of(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.Finish();
}

std::string HexLower(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

}  // namespace base
