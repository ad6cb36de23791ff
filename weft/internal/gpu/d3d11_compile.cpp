/*
 * Compiles HLSL source to bytecode at run time through D3DCompile, which is resolved once from the
 * system's compiler library. A missing library or a failed compile becomes a failure. Its text
 * carries the compiler's own message, or the HRESULT when the compiler gives none.
 */
#include "weft/internal/gpu/d3d11_compile.h"

#include <d3dcompiler.h>

#include "weft/internal/gpu/d3d11_device.h"

#include <string>

namespace weft::gpu {

using Microsoft::WRL::ComPtr;

namespace {

// D3DCompile from the system's compiler library, loaded once.
pD3DCompile compiler() {
  // The function-local static runs this lambda once, even when threads race. If the library or
  // export is missing, null is kept for every later call.
  static pD3DCompile fn = [] {
    HMODULE m = LoadLibraryW(L"d3dcompiler_47.dll");
    return m ? reinterpret_cast<pD3DCompile>(
                   reinterpret_cast<void*>(GetProcAddress(m, "D3DCompile")))
             : nullptr;
  }();
  return fn;
}

}  // namespace

base::Result<ComPtr<ID3DBlob>> CompileHLSL(std::string_view src, const char* entry,
                                           const char* profile) {
  pD3DCompile fn = compiler();
  if (!fn) return base::Fail("d3d11: cannot compile the shaders: no d3dcompiler_47.dll");
  ComPtr<ID3DBlob> code, errors;
  const HRESULT hr =
      fn(src.data(), src.size(), "weft", nullptr, nullptr, entry, profile, 0, 0, &code, &errors);
  if (FAILED(hr)) {
    std::string why = HResultText(hr);
    if (errors && errors->GetBufferSize() > 0) {
      // The error blob's text can end in newlines and a terminating NUL. Both are trimmed so the
      // message ends at its last real character.
      why.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
      while (!why.empty() && (why.back() == '\n' || why.back() == '\0')) why.pop_back();
    }
    return base::Fail("d3d11: cannot compile the shaders: " + why);
  }
  return code;
}

}  // namespace weft::gpu
