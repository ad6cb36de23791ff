/*
 * Turns parent ids, positions, keys and strings into element ids, mixing each through splitmix.
 * String hashing adds a per-process random seed, so ids built from string keys differ between
 * runs.
 */
#include "weft/ui/identity.h"

#include <cstring>
#include <random>

namespace weft::ui {
namespace {

uint64_t processSeed() {
  // Drawn once, on first use, from two random_device draws, with the first shifted into the high
  // half.
  static const uint64_t seed = [] {
    std::random_device rd;
    return (static_cast<uint64_t>(rd()) << 32) ^ rd();
  }();
  return seed;
}

uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

uint64_t splitmix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

uint64_t positionalId(uint64_t parent, Kind kind, uint32_t index) {
  uint64_t k = static_cast<uint64_t>(kind);
  // The kind sits in the top byte and the index in the low bits, so siblings of different kinds or
  // positions get different inputs.
  return splitmix(parent * kGolden ^ ((k << 56) + index + 0x632BE59BD9B4E019ull));
}

uint64_t keyedId(uint64_t parent, uint64_t keyHash) {
  return splitmix(parent * kGolden ^ ((keyHash ^ 0xA5A5A5A5A5A5A5A5ull) + 0x632BE59BD9B4E019ull));
}

uint64_t seededHash(std::string_view s) {
  // Eight bytes at a time through the SplitMix finaliser; fast enough for
  // keys, which are short.
  uint64_t h = processSeed() ^ (s.size() * kGolden);
  size_t i = 0;
  // Each whole 8-byte chunk is mixed into the running hash. A 13-byte key takes one chunk and
  // leaves 5 tail bytes.
  for (; i + 8 <= s.size(); i += 8) h = splitmix(h ^ load64(s.data() + i)) + kGolden;
  uint64_t tail = 0;
  if (s.size() > i) std::memcpy(&tail, s.data() + i, s.size() - i);
  // Folds the tail length into the top bits alongside the zero-padded tail bytes.
  return splitmix(h ^ tail ^ (static_cast<uint64_t>(s.size() - i) << 59));
}

}  // namespace weft::ui
