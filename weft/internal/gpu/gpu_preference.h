// The GPU the user picked for an executable in the system's graphics
// settings: a registry value under the current user's key
// "Software\Microsoft\DirectX\UserGpuPreferences", named by the
// executable's path and holding entries such as "GpuPreference=2;".
#pragma once

#include <string_view>

namespace weft::gpu {

enum class GpuPreference { kNone = 0, kPowerSaving = 1, kHighPerformance = 2 };

// Reads the GpuPreference entry of such a value; anything else is kNone.
GpuPreference ParseGpuPreference(std::wstring_view value);

}  // namespace weft::gpu
