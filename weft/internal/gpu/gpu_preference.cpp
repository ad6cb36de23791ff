/*
 * Splits the value at ';' and looks at the first entry that begins with "GpuPreference=". A value
 * of "1" maps to power saving and "2" to high performance; anything else, or no such entry, yields
 * kNone.
 */
#include "weft/internal/gpu/gpu_preference.h"

namespace weft::gpu {

GpuPreference ParseGpuPreference(std::wstring_view value) {
  constexpr std::wstring_view key = L"GpuPreference=";
  while (!value.empty()) {
    const size_t end = value.find(L';');
    std::wstring_view entry = value.substr(0, end);
    value = end == std::wstring_view::npos ? std::wstring_view{} : value.substr(end + 1);
    // Other entries, including empty ones between doubled separators, are skipped.
    if (!entry.starts_with(key)) continue;
    const std::wstring_view v = entry.substr(key.size());
    if (v == L"1") return GpuPreference::kPowerSaving;
    if (v == L"2") return GpuPreference::kHighPerformance;
    // The first matching entry decides, even when its value is unknown.
    return GpuPreference::kNone;
  }
  return GpuPreference::kNone;
}

}  // namespace weft::gpu
