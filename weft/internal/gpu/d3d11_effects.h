// Custom effects on Direct3D 11: each effect's pixel shader (compiled once
// per effect, from effect_shader.h's source) and the backdrops that effects
// read: the drawn area copied out of the frame, reduced by averaging f × f
// blocks and blurred separably, each step written as bytes as the CPU
// renderer's BlurDown does, with the same weights.
//
// Threads: one per frame drawer, on its thread. Failures are device
// failures ("d3d11: ..."); an effect whose shader does not compile is not
// a failure: it is said once on stderr and answered as null.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <map>
#include <span>

#include "base/error.h"
#include "weft/internal/gpu/batch.h"
#include "weft/internal/scene/geometry.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu {

class effectDrawer {
 public:
  void Init(ID3D11Device* d, ID3D11DeviceContext* c) { d_ = d, c_ = c; }

  // The effect's pixel shader, or null when it does not compile.
  ID3D11PixelShader* Shader(const scene::Effect* e);

  // Reads bd.Area of `frame` (B, G, R, A) into the reduced, blurred
  // backdrop and answers its view (R, G, B, A; the reduced size at the top
  // left). Leaves the pipeline's shaders, targets, viewport, scissor, blend
  // state and pixel-shader resources changed: the caller sets them again.
  base::Result<ID3D11ShaderResourceView*> Capture(ID3D11Texture2D* frame,
                                                  const scene::Backdrop& bd);

  // Writes an effect batch's registers and binds them as the pixel
  // shader's constant buffer b1.
  base::Status SetUniforms(std::span<const Vec4> regs);

  void Release();

 private:
  struct target {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> tex;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> srv;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> rtv;
    int w = 0, h = 0;
  };
  base::Status passes();
  base::Status ensure(target& t, int w, int h, DXGI_FORMAT f, bool renderTarget);
  void pass(ID3D11PixelShader* ps, ID3D11ShaderResourceView* src, target& dst, int w, int h,
            const float (&params)[8]);

  ID3D11Device* d_ = nullptr;
  ID3D11DeviceContext* c_ = nullptr;
  // Compiled shaders by effect; null for one that does not compile.
  std::map<const scene::Effect*, Microsoft::WRL::ComPtr<ID3D11PixelShader>> shaders_;
  Microsoft::WRL::ComPtr<ID3D11VertexShader> passVS_;
  Microsoft::WRL::ComPtr<ID3D11PixelShader> down_, blur_;
  Microsoft::WRL::ComPtr<ID3D11Buffer> uniforms_, passConstants_;
  size_t uniformRegs_ = 0;
  target source_, small_, across_;
  Microsoft::WRL::ComPtr<ID3D11Texture2D> weights_;
  Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> weightsView_;
  int weightCount_ = 0;
};

}  // namespace weft::gpu
