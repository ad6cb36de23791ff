/*
 * Compiles and runs the pixel shaders of custom effects and builds the blurred backdrops they
 * read. Shader() compiles each effect once and caches the result by effect pointer, including a
 * null result for one that fails. Capture() first makes the shared pass shaders and constants
 * through passes(), sizes three textures through ensure(), uploads the blur weights, copies the
 * area out of the frame, then calls pass() for a reduction into small_ and, when the radius is
 * positive, a blur across into across_ and back down into small_. SetUniforms() fills and binds
 * the effect's register buffer. Release() drops every resource, and Init must be called again
 * before further use.
 */
#include "weft/internal/gpu/d3d11_effects.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "weft/internal/gpu/d3d11_compile.h"
#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/effect_shader.h"
#include "weft/internal/gpu/shader_source.h"
#include "weft/internal/raster/backdrop.h"

namespace weft::gpu {
namespace {

// Prefixes every device error with "d3d11: ", e.g. "d3d11: cannot create the backdrop shaders: "
// followed by the HRESULT text.
base::Error failed(const char* what, HRESULT hr) {
  return base::Error::New(std::string("d3d11: ") + what + ": " + HResultText(hr));
}

// A dynamic constant buffer of `bytes` bytes.
HRESULT makeConstants(ID3D11Device* d, size_t bytes, ComPtr<ID3D11Buffer>& out) {
  D3D11_BUFFER_DESC b{};
  // Callers pass either 32, for eight floats, or a whole number of Vec4 registers.
  b.ByteWidth = UINT(bytes);
  b.Usage = D3D11_USAGE_DYNAMIC;
  b.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  b.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
  // The old buffer is dropped first, so out holds nothing when creation fails.
  out.Reset();
  return d->CreateBuffer(&b, nullptr, &out);
}

// WRITE_DISCARD throws away the buffer's previous contents, so callers write the whole buffer each
// time. pass() writes its 32 bytes into the 32-byte pass buffer, and SetUniforms pads its
// registers to full capacity for this reason.
HRESULT fill(ID3D11DeviceContext* c, ID3D11Buffer* b, const void* data, size_t bytes) {
  D3D11_MAPPED_SUBRESOURCE m;
  const HRESULT hr = c->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m);
  if (FAILED(hr)) return hr;
  std::copy_n(static_cast<const uint8_t*>(data), bytes, static_cast<uint8_t*>(m.pData));
  c->Unmap(b, 0);
  return S_OK;
}

}  // namespace

ID3D11PixelShader* effectDrawer::Shader(const scene::Effect* e) {
  // A cached entry is returned even when it is null, so an effect that failed is neither compiled
  // nor reported again.
  if (auto it = shaders_.find(e); it != shaders_.end()) return it->second.Get();
  // The map entry is created before compiling, so a failure is stored as null. A reference into a
  // std::map stays valid while other keys are inserted.
  ComPtr<ID3D11PixelShader>& ps = shaders_[e];
  auto code = CompileHLSL(EffectShaderSource(EffectShaderTemplate(), *e), "PSMain", "ps_4_0");
  HRESULT hr = E_FAIL;
  if (code)
    hr = d_->CreatePixelShader((*code)->GetBufferPointer(), (*code)->GetBufferSize(), nullptr, &ps);
  if (FAILED(hr)) {
    ps.Reset();
    // If compiling failed, the compiler's message is shown; otherwise the HRESULT from shader
    // creation is shown.
    const std::string why = code ? HResultText(hr) : code.error().Message();
    std::fprintf(stderr, "weft: d3d11: effect \"%.*s\" is not drawn: %s\n", int(e->Name.size()),
                 e->Name.data(), why.c_str());
  }
  return ps.Get();
}

base::Status effectDrawer::passes() {
  // Once the vertex shader and both pixel shaders exist, no further work is done.
  if (passVS_ && down_ && blur_) return {};
  // VSPass, PSDown and PSBlur all come from one source, built from the template with an empty
  // scene::Effect.
  const std::string src = EffectShaderSource(EffectShaderTemplate(), scene::Effect{});
  auto vs = CompileHLSL(src, "VSPass", "vs_4_0");
  if (!vs) return std::unexpected(vs.error());
  HRESULT hr =
      d_->CreateVertexShader((*vs)->GetBufferPointer(), (*vs)->GetBufferSize(), nullptr, &passVS_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the backdrop shaders", hr));
  struct {
    const char* entry;
    ComPtr<ID3D11PixelShader>* out;
  } list[] = {{"PSDown", std::addressof(down_)}, {"PSBlur", std::addressof(blur_)}};
  for (auto [entry, out] : list) {
    auto ps = CompileHLSL(src, entry, "ps_4_0");
    if (!ps) return std::unexpected(ps.error());
    hr = d_->CreatePixelShader((*ps)->GetBufferPointer(), (*ps)->GetBufferSize(), nullptr,
                               out->ReleaseAndGetAddressOf());
    if (FAILED(hr)) return std::unexpected(failed("cannot create the backdrop shaders", hr));
  }
  // Exactly the eight floats that pass() writes with fill().
  hr = makeConstants(d_, 32, passConstants_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the backdrop constants", hr));
  return {};
}

// An existing texture is kept whenever it is at least w × h; the caller then uses only its
// top-left part. Otherwise it is made again at exactly w × h. For example, 200×100 asked for
// 150×120 becomes 150×120, so one dimension can shrink.
base::Status effectDrawer::ensure(target& t, int w, int h, DXGI_FORMAT f, bool renderTarget) {
  if (t.tex && t.w >= w && t.h >= h) return {};
  // Cleared before and again after any failure, so a half-made target never survives with a
  // texture but no views.
  t = target{};
  const D3D11_TEXTURE2D_DESC d = TextureDesc(
      w, h, f, D3D11_BIND_SHADER_RESOURCE | (renderTarget ? D3D11_BIND_RENDER_TARGET : 0));
  HRESULT hr = d_->CreateTexture2D(&d, nullptr, &t.tex);
  if (SUCCEEDED(hr)) hr = d_->CreateShaderResourceView(t.tex.Get(), nullptr, &t.srv);
  if (SUCCEEDED(hr) && renderTarget) hr = d_->CreateRenderTargetView(t.tex.Get(), nullptr, &t.rtv);
  if (FAILED(hr)) {
    t = target{};
    return std::unexpected(failed("cannot create a backdrop texture", hr));
  }
  t.w = int(d.Width);
  t.h = int(d.Height);
  return {};
}

// Draws one full-target quad: four strip vertices with no vertex buffer, reading src through slot
// t0 and the blur weights through t1, and writing the top-left w × h of dst.
void effectDrawer::pass(ID3D11PixelShader* ps, ID3D11ShaderResourceView* src, target& dst, int w,
                        int h, const float (&params)[8]) {
  // Slots 0–1 are emptied before dst becomes the target. In the downward pass, small_ was bound as
  // an input earlier and is now written, and a texture cannot be an input and a target at once.
  ID3D11ShaderResourceView* none[2] = {};
  c_->PSSetShaderResources(0, 2, none);
  c_->OMSetRenderTargets(1, dst.rtv.GetAddressOf(), nullptr);
  (void)fill(c_, passConstants_.Get(), params, sizeof params);
  ID3D11ShaderResourceView* views[2] = {src, weightsView_.Get()};
  c_->PSSetShaderResources(0, 2, views);
  c_->PSSetShader(ps, nullptr, 0);
  // The viewport and scissor cover only the used w × h, because ensure() may have left dst larger.
  const D3D11_VIEWPORT vp{0, 0, float(w), float(h), 0, 1};
  c_->RSSetViewports(1, &vp);
  const D3D11_RECT sc{0, 0, w, h};
  c_->RSSetScissorRects(1, &sc);
  c_->Draw(4, 0);
}

// Example: Area from (10,20) to (110,70) with Down 3 gives bw=100 and bh=50, f=3, and a reduced
// size rounded up of sw=34 and sh=17. A Down of 0 or less acts as 1, and a negative radius acts as
// 0, which skips the blur.
base::Result<ID3D11ShaderResourceView*> effectDrawer::Capture(ID3D11Texture2D* frame,
                                                              const scene::Backdrop& bd) {
  if (auto st = passes(); !st) return std::unexpected(st.error());
  const int bw = bd.Area.X1 - bd.Area.X0, bh = bd.Area.Y1 - bd.Area.Y0;
  const int f = std::max(bd.Down, 1), radius = std::max(bd.Radius, 0);
  const int sw = (bw + f - 1) / f, sh = (bh + f - 1) / f;
  // source_ uses the frame's B8G8R8A8 format, so CopySubresourceRegion can copy into it. It is
  // only read, so it needs no target view.
  if (auto st = ensure(source_, bw, bh, DXGI_FORMAT_B8G8R8A8_UNORM, false); !st)
    return std::unexpected(st.error());
  if (auto st = ensure(small_, sw, sh, DXGI_FORMAT_R8G8B8A8_UNORM, true); !st)
    return std::unexpected(st.error());
  if (auto st = ensure(across_, sw, sh, DXGI_FORMAT_R8G8B8A8_UNORM, true); !st)
    return std::unexpected(st.error());
  const std::vector<float> w = raster::BlurWeights(bd);
  // The weights texture only grows, to at least 64 texels. For example, 9 weights make a 64-wide
  // texture that is reused until more than 64 are needed.
  if (!weights_ || weightCount_ < int(w.size())) {
    const D3D11_TEXTURE2D_DESC d = TextureDesc(int(std::max<size_t>(w.size(), 64)), 1,
                                               DXGI_FORMAT_R32_FLOAT, D3D11_BIND_SHADER_RESOURCE);
    weights_.Reset();
    weightsView_.Reset();
    HRESULT hr = d_->CreateTexture2D(&d, nullptr, &weights_);
    if (SUCCEEDED(hr)) hr = d_->CreateShaderResourceView(weights_.Get(), nullptr, &weightsView_);
    if (FAILED(hr)) return std::unexpected(failed("cannot create the blur weights", hr));
    weightCount_ = int(d.Width);
  }
  const D3D11_BOX wbox{0, 0, 0, UINT(w.size()), 1, 1};
  // Only the first w.size() floats are written; the pitch is 4 bytes per float.
  c_->UpdateSubresource(weights_.Get(), 0, &wbox, w.data(), UINT(w.size() * 4), 0);
  // 1. The drawn area, copied out of the frame (no longer bound as a
  // target), with no view of the backdrop textures left bound from an
  // earlier effect.
  c_->OMSetRenderTargets(0, nullptr, nullptr);
  // Every input slot is emptied, not just the two that pass() uses, because the frame's draws bind
  // up to eleven.
  ID3D11ShaderResourceView* unbound[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
  c_->PSSetShaderResources(0, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT, unbound);
  // The box is in frame pixels and is copied to the top-left corner of source_.
  const D3D11_BOX box{UINT(bd.Area.X0), UINT(bd.Area.Y0), 0, UINT(bd.Area.X1), UINT(bd.Area.Y1), 1};
  c_->CopySubresourceRegion(source_.tex.Get(), 0, 0, 0, 0, frame, 0, &box);
  // No input layout is set: VSPass reads no vertex data.
  c_->IASetInputLayout(nullptr);
  c_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  c_->VSSetShader(passVS_.Get(), nullptr, 0);
  // The pass constants use slot b2. Slot b1 holds the effect registers from SetUniforms, and the
  // frame binds its own constants at b0.
  c_->PSSetConstantBuffers(2, 1, passConstants_.GetAddressOf());
  // A null blend state means no blending, so each pass overwrites its target.
  c_->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  // 2. Reduced by f.
  const float down[8] = {float(bw), float(bh), 0, 0, float(f), 0, 0, 0};
  // Reads the bw × bh copy and writes sw × sh into small_.
  pass(down_.Get(), source_.srv.Get(), small_, sw, sh, down);
  // 3. Blurred across, then down.
  if (radius > 0) {
    // The direction (1,0) blurs across. The next pass uses (0,1), reads across_, and writes back
    // into small_, so the result is in small_ whether or not the blur ran.
    const float across[8] = {float(sw), float(sh), 0, 0, float(radius), 1, 0, 0};
    pass(blur_.Get(), small_.srv.Get(), across_, sw, sh, across);
    const float downward[8] = {float(sw), float(sh), 0, 0, float(radius), 0, 1, 0};
    pass(blur_.Get(), across_.srv.Get(), small_, sw, sh, downward);
  }
  // Both input slots and the target are emptied, so the caller can bind small_ as an input without
  // it still being a target.
  ID3D11ShaderResourceView* none[2] = {};
  c_->PSSetShaderResources(0, 2, none);
  ID3D11RenderTargetView* noTarget = nullptr;
  c_->OMSetRenderTargets(1, &noTarget, nullptr);
  // The view stays valid until a later Capture() has to grow small_.
  return small_.srv.Get();
}

base::Status effectDrawer::SetUniforms(std::span<const Vec4> regs) {
  // A count of at least one register means an empty span still gets a buffer that is not
  // zero-sized.
  const size_t n = std::max<size_t>(regs.size(), 1);
  // The buffer grows to exactly n registers, with a minimum of 16. For example, 20 registers in a
  // 16-register buffer become 20. A failure sets the capacity to 0, so the next call tries again.
  if (!uniforms_ || n > uniformRegs_) {
    const HRESULT hr = makeConstants(d_, std::max<size_t>(n, 16) * sizeof(Vec4), uniforms_);
    if (FAILED(hr)) {
      uniformRegs_ = 0;
      return std::unexpected(failed("cannot create the effect constants", hr));
    }
    uniformRegs_ = std::max<size_t>(n, 16);
  }
  // Padded with zeros to the full capacity, because fill() discards everything not written.
  std::vector<Vec4> all(uniformRegs_);
  std::copy(regs.begin(), regs.end(), all.begin());
  const HRESULT hr = fill(c_, uniforms_.Get(), all.data(), all.size() * sizeof(Vec4));
  if (FAILED(hr)) return std::unexpected(failed("cannot fill the effect constants", hr));
  c_->PSSetConstantBuffers(1, 1, uniforms_.GetAddressOf());
  return {};
}

void effectDrawer::Release() {
  // Also forgets effects whose shaders failed, so they are compiled again after a new Init.
  shaders_.clear();
  passVS_.Reset();
  down_.Reset();
  blur_.Reset();
  uniforms_.Reset();
  passConstants_.Reset();
  uniformRegs_ = 0;
  source_ = small_ = across_ = target{};
  weights_.Reset();
  weightsView_.Reset();
  weightCount_ = 0;
  d_ = nullptr;
  c_ = nullptr;
}

}  // namespace weft::gpu
