// Element identity: 64-bit ids derived from the parent's id and either the
// child's position or its key. Ids are stable within one process run only.
#pragma once

#include <cstdint>
#include <string_view>

#include "weft/ui/style.h"

namespace weft::ui {

inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

uint64_t splitmix(uint64_t x);
uint64_t positionalId(uint64_t parent, Kind kind, uint32_t index);
uint64_t keyedId(uint64_t parent, uint64_t keyHash);

// Key hashes by key type.
inline uint64_t hashIntKey(int v) {
  return 1 + static_cast<uint64_t>(static_cast<int64_t>(v)) * kGolden;
}
inline uint64_t hashInt64Key(int64_t v) { return 2 + static_cast<uint64_t>(v) * kGolden; }
inline uint64_t hashUint64Key(uint64_t v) { return 3 + v * kGolden; }
// The process's seeded string hash (seed chosen randomly per process).
uint64_t seededHash(std::string_view s);
// Any other comparable value: its hash combined with the hash of its type.
inline uint64_t hashOtherKey(uint64_t valueHash, std::string_view typeName) {
  return seededHash(std::string_view(reinterpret_cast<const char*>(&valueHash), 8)) ^
         seededHash(typeName) * kGolden;
}

}  // namespace weft::ui
