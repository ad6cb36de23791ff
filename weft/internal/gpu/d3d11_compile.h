// Run-time HLSL compilation with D3DCompile from the system's
// d3dcompiler_47.dll (loaded once, on first use; any thread).
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <string_view>

#include "base/error.h"

namespace weft::gpu {

// The bytecode of `entry` in `src` for `profile` ("vs_4_0", "ps_4_0"), or
// "d3d11: cannot compile the shaders: <the compiler's message>".
base::Result<Microsoft::WRL::ComPtr<ID3DBlob>> CompileHLSL(std::string_view src, const char* entry,
                                                           const char* profile);

}  // namespace weft::gpu
