/*
 * Draws a scene's batches into an offscreen B8G8R8A8 frame texture that Read() copies back to the
 * CPU. Init() creates the fixed pipeline objects. Draw() clamps and sizes the frame, has builder_
 * turn the scene into instances, batches, clip masks and effects in out_, mirrors atlases, images
 * and gradient stops into textures, and uploads the scene instances followed by the mask instances
 * into one buffer. It then draws every clip mask into its own R8 texture, and finally each batch
 * with its shader, views, blend state and scissor; effect batches go through effects_. Pixel
 * shaders are compiled on first use for each class and continuity, and a failed variant falls back
 * to the general class. Init() must come before Draw(), and Release() drops everything.
 */
#include "weft/internal/gpu/d3d11_frame.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "weft/internal/gpu/d3d11_compile.h"
#include "weft/internal/gpu/shader_source.h"
#include "weft/internal/raster/video.h"

namespace weft::gpu {
namespace {

// Stops are stored in rows of 1024 RGBA32F texels. For example, 2500 stops need 3 rows.
constexpr int kStopRowTexels = 1024;
// Pixel-shader resources: stops, atlases, picture, clip mask, chroma; then
// an effect's four images and its backdrop.
constexpr UINT kViews = 11;

base::Error failed(const char* what, HRESULT hr) {
  return base::Error::New(std::string("d3d11: ") + what + ": " + HResultText(hr));
}

// Describes a single render target using ADD for both colour and alpha, with all four channels
// written.
D3D11_BLEND_DESC blendDesc(bool enable, D3D11_BLEND src, D3D11_BLEND dst, D3D11_BLEND srcA,
                           D3D11_BLEND dstA) {
  D3D11_BLEND_DESC d{};
  auto& t = d.RenderTarget[0];
  t.BlendEnable = enable;
  t.SrcBlend = src;
  t.DestBlend = dst;
  t.BlendOp = D3D11_BLEND_OP_ADD;
  t.SrcBlendAlpha = srcA;
  t.DestBlendAlpha = dstA;
  t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
  t.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
  return d;
}

}  // namespace

base::Status frameDrawer::Init(const std::shared_ptr<d3dDevice>& device) {
  dev_ = device;
  d_ = device->Device.Get();
  c_ = device->Context.Get();
  // The one vertex shader comes from the general class's continuous variant and serves every
  // batch.
  auto vs = CompileHLSL(ShaderVariant(kClassGeneral, true), "VSMain", "vs_4_0");
  if (!vs) return std::unexpected(vs.error());
  HRESULT hr =
      d_->CreateVertexShader((*vs)->GetBufferPointer(), (*vs)->GetBufferSize(), nullptr, &vs_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the vertex shader", hr));
  // Fourteen per-instance float4 attributes, I0 to I13, at offsets 0 to 208 in steps of 16.
  // bindFrame() steps the buffer by sizeof(Instance).
  D3D11_INPUT_ELEMENT_DESC elems[14];
  for (UINT k = 0; k < 14; k++)
    elems[k] = D3D11_INPUT_ELEMENT_DESC{
        "I", k, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, k * 16, D3D11_INPUT_PER_INSTANCE_DATA, 1};
  hr =
      d_->CreateInputLayout(elems, 14, (*vs)->GetBufferPointer(), (*vs)->GetBufferSize(), &layout_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the input layout", hr));
  // The general shader must exist: every class falls back to it.
  if (!pixelShader(kClassGeneral, false))
    return base::Fail("d3d11: cannot compile the shaders: the general pixel shader");
  // Over is premultiplied source-over. Opaque turns blending off. Hole keeps dst × (1 − srcA),
  // which erases. Subpixel scales dst by the second output per channel. Mask multiplies dst by src
  // and is used for the clip masks, which are cleared to 1.
  struct {
    ComPtr<ID3D11BlendState>* out;
    D3D11_BLEND_DESC desc;
  } blends[] = {
      {&blendOver_, blendDesc(true, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ONE,
                              D3D11_BLEND_INV_SRC_ALPHA)},
      {&blendOpaque_,
       blendDesc(false, D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_ONE, D3D11_BLEND_ZERO)},
      {&blendHole_, blendDesc(true, D3D11_BLEND_ZERO, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_ZERO,
                              D3D11_BLEND_INV_SRC_ALPHA)},
      {&blendSubpixel_, blendDesc(true, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC1_COLOR,
                                  D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC1_ALPHA)},
      {&blendMask_, blendDesc(true, D3D11_BLEND_ZERO, D3D11_BLEND_SRC_COLOR, D3D11_BLEND_ZERO,
                              D3D11_BLEND_SRC_ALPHA)},
  };
  for (auto& b : blends) {
    hr = d_->CreateBlendState(&b.desc, b.out->ReleaseAndGetAddressOf());
    if (FAILED(hr)) return std::unexpected(failed("cannot create a blend state", hr));
  }
  D3D11_RASTERIZER_DESC r{};
  r.FillMode = D3D11_FILL_SOLID;
  r.CullMode = D3D11_CULL_NONE;
  // The scissor is enabled, and every draw below sets its own rectangle. With culling off, a
  // quad's winding does not matter.
  r.ScissorEnable = TRUE;
  r.DepthClipEnable = TRUE;
  hr = d_->CreateRasterizerState(&r, &raster_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the rasterizer state", hr));
  D3D11_BUFFER_DESC cb{};
  // Default usage: Draw() writes the eight floats with UpdateSubresource, and they hold the frame
  // size and gamma ratios.
  cb.ByteWidth = 32;
  cb.Usage = D3D11_USAGE_DEFAULT;
  cb.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
  hr = d_->CreateBuffer(&cb, nullptr, &constants_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the constant buffer", hr));
  // A 1×1 opaque white texture that is bound to any slot with nothing else to read.
  const uint32_t white = 0xFFFFFFFFu;
  if (auto st = makeTexture(white_, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, false, &white, 4); !st)
    return st;
  effects_.Init(d_, c_);
  return {};
}

ID3D11PixelShader* frameDrawer::pixelShader(uint8_t cls, bool continuous) {
  // Each class has two slots, for non-continuous and continuous. For example, class 3 continuous
  // is index 7. psFailed_ ensures each variant is compiled at most once.
  const size_t i = size_t(cls) * 2 + (continuous ? 1 : 0);
  if (ps_[i]) return ps_[i].Get();
  if (!psFailed_[i]) {
    auto code = CompileHLSL(ShaderVariant(cls, continuous), "PSMain", "ps_4_0");
    if (code && SUCCEEDED(d_->CreatePixelShader((*code)->GetBufferPointer(),
                                                (*code)->GetBufferSize(), nullptr, &ps_[i])))
      return ps_[i].Get();
    psFailed_[i] = true;
  }
  // This variant is unusable: its class draws with the general shader.
  if (cls != kClassGeneral) {
    builder_.UseGeneral(cls);
    return pixelShader(kClassGeneral, continuous);
  }
  // The general continuous variant falls back to the general non-continuous one. Only that last
  // shader failing gives null, and Init() rejects it.
  if (continuous) return pixelShader(kClassGeneral, false);
  return nullptr;
}

base::Status frameDrawer::makeTexture(texture& t, int w, int h, DXGI_FORMAT f, bool target,
                                      const void* pix, int pitch) {
  // t is emptied first, so a failure leaves no texture. A null pix leaves the contents undefined,
  // and pitch is in bytes per row. Only a shader view is made here; drawMasks() makes target views
  // itself.
  t = texture{};
  const D3D11_TEXTURE2D_DESC d =
      TextureDesc(w, h, f, D3D11_BIND_SHADER_RESOURCE | (target ? D3D11_BIND_RENDER_TARGET : 0));
  D3D11_SUBRESOURCE_DATA data{pix, UINT(pitch), 0};
  HRESULT hr = d_->CreateTexture2D(&d, pix ? &data : nullptr, &t.tex);
  if (FAILED(hr)) return std::unexpected(failed("cannot create a texture", hr));
  hr = d_->CreateShaderResourceView(t.tex.Get(), nullptr, &t.srv);
  if (FAILED(hr)) return std::unexpected(failed("cannot create a texture view", hr));
  t.w = w;
  t.h = h;
  return {};
}

base::Status frameDrawer::resize(int w, int h) {
  // Resources are only remade when the size changes. The readback copy and clip masks depend on
  // the frame size, so they are dropped as well.
  if (frame_ && w == width_ && h == height_) return {};
  frame_.Reset();
  frameRTV_.Reset();
  staging_.Reset();
  masks_.clear();
  const D3D11_TEXTURE2D_DESC d =
      TextureDesc(w, h, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_RENDER_TARGET);
  HRESULT hr = d_->CreateTexture2D(&d, nullptr, &frame_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the frame texture", hr));
  hr = d_->CreateRenderTargetView(frame_.Get(), nullptr, &frameRTV_);
  if (FAILED(hr)) return std::unexpected(failed("cannot create the frame target", hr));
  width_ = w;
  height_ = h;
  return {};
}

base::Status frameDrawer::syncAtlas(atlasMirror& m, const scene::Atlas* a) {
  // A missing atlas, an empty size, or too few pixels keeps whatever the mirror already holds.
  if (!a || a->W <= 0 || a->H <= 0 || a->Pix.size() < size_t(a->Stride()) * a->H) return {};
  // BPP 4 maps to RGBA8 and every other BPP to R8.
  const DXGI_FORMAT f = a->BPP == 4 ? DXGI_FORMAT_R8G8B8A8_UNORM : DXGI_FORMAT_R8_UNORM;
  // The texture is rebuilt when there is none, when a different atlas is given, or when the size
  // changed. Otherwise only the changes since the recorded gen and version are applied.
  const bool fresh = !m.t.tex || m.atlas != a || m.t.w != a->W || m.t.h != a->H;
  scene::Atlas::ChangeSet ch;
  if (!fresh) ch = a->Changes(m.gen, m.version);
  if (fresh || ch.all) {
    if (auto st = makeTexture(m.t, a->W, a->H, f, false, a->Pix.data(), a->Stride()); !st)
      return st;
  } else {
    for (const scene::IRect& r0 : ch.rects) {
      // Each changed rectangle is clipped to the atlas. Its source starts Y0 rows and X0 pixels
      // in; for example, (5,2) with stride 1024 and BPP 1 starts at byte 2053.
      const scene::IRect r = r0.Intersect(scene::IRect{0, 0, a->W, a->H});
      if (r.Empty()) continue;
      D3D11_BOX box{UINT(r.X0), UINT(r.Y0), 0, UINT(r.X1), UINT(r.Y1), 1};
      c_->UpdateSubresource(m.t.tex.Get(), 0, &box,
                            a->Pix.data() + size_t(r.Y0) * a->Stride() + size_t(r.X0) * a->BPP,
                            UINT(a->Stride()), 0);
    }
  }
  // The recorded gen and version let the next frame ask for just the later changes.
  m.atlas = a;
  m.gen = a->Gen();
  m.version = a->Version();
  return {};
}

base::Status frameDrawer::syncImage(const scene::Image& img) {
  if (const scene::VideoFrame* v = img.Surface.get()) {
    // The two planes as they are: the shader samples and converts them.
    if (!raster::VideoUsable(*v)) return {};
    imageTexture& t = images_[img.id];
    // The used stamp is what TrimImages() compares against.
    t.used = frameNo_;
    // Reused only when both planes exist and the luma plane matches the video's size.
    const bool sized = t.t.tex && t.chroma.tex && t.t.w == v->W && t.t.h == v->H;
    if (sized && t.version == img.version) return {};
    if (sized) {
      // A new frame of the same size (every frame of a playing video):
      // the textures are rewritten in place.
      c_->UpdateSubresource(t.t.tex.Get(), 0, nullptr, v->Planes[0].Pix.data(),
                            UINT(v->Planes[0].Stride), 0);
      c_->UpdateSubresource(t.chroma.tex.Get(), 0, nullptr, v->Planes[1].Pix.data(),
                            UINT(v->Planes[1].Stride), 0);
      t.version = img.version;
      return {};
    }
    if (auto st = makeTexture(t.t, v->W, v->H, DXGI_FORMAT_R8_UNORM, false, v->Planes[0].Pix.data(),
                              v->Planes[0].Stride);
        !st)
      return st;
    // The chroma plane is half size, rounded up, with two channels. For example, 641×481 gives
    // 321×241.
    if (auto st = makeTexture(t.chroma, (v->W + 1) / 2, (v->H + 1) / 2, DXGI_FORMAT_R8G8_UNORM,
                              false, v->Planes[1].Pix.data(), v->Planes[1].Stride);
        !st)
      return st;
    t.version = img.version;
    return {};
  }
  // A plain image needs at least W × H × 4 bytes; otherwise it is skipped.
  if (img.W <= 0 || img.H <= 0 || img.Pix.size() < size_t(img.W) * img.H * 4) return {};
  imageTexture& t = images_[img.id];
  t.used = frameNo_;
  // Reused only when the entry holds no chroma plane (it was not a video), at the same version and
  // size.
  if (t.t.tex && !t.chroma.tex && t.version == img.version && t.t.w == img.W && t.t.h == img.H)
    return {};
  // Any chroma plane left from a video is dropped, so imageView(…, true) falls back to white.
  t.chroma = texture{};
  if (auto st = makeTexture(t.t, img.W, img.H, DXGI_FORMAT_R8G8B8A8_UNORM, false, img.Pix.data(),
                            img.W * 4);
      !st)
    return st;
  t.version = img.version;
  return {};
}

base::Status frameDrawer::syncImages(const scene::Scene& s) {
  for (const scene::Op& op : s.Ops) {
    // For an effect op, op.Start indexes s.Effects, and every image of that effect is synced.
    if (op.Kind == scene::kEffect && op.Start < s.Effects.size()) {
      for (const auto& img : s.Effects[op.Start].Images)
        if (img)
          if (auto st = syncImage(*img); !st) return st;
      continue;
    }
    // Only image and push-clip ops carry a picture here.
    if ((op.Kind != scene::kImage && op.Kind != scene::kPushClip) || !op.Image) continue;
    if (auto st = syncImage(*op.Image); !st) return st;
  }
  // The pictures the builder made (pre-blurred images).
  for (const auto& picture : out_.Pictures)
    if (auto st = syncImage(*picture); !st) return st;
  return {};
}

base::Status frameDrawer::syncStops() {
  // At least one texel, so the stops view exists and can be bound even when there are no stops.
  const size_t texels = std::max<size_t>(out_.Stops.size(), 1);
  const int rows = int((texels + kStopRowTexels - 1) / kStopRowTexels);
  // The texture only grows in rows; when there are fewer stops, the extra rows are left as they
  // were.
  if (!stops_.tex || rows > stopRows_) {
    if (auto st = makeTexture(stops_, kStopRowTexels, rows, DXGI_FORMAT_R32G32B32A32_FLOAT, false,
                              nullptr, 0);
        !st)
      return st;
    stopRows_ = rows;
  }
  if (out_.Stops.empty()) return {};
  // Whole rows are uploaded, and the last one is padded with zeros. Each texel is 16 bytes of
  // RGBA32F, so the pitch is 1024 × 16.
  std::vector<Vec4> padded(size_t(rows) * kStopRowTexels);
  std::copy(out_.Stops.begin(), out_.Stops.end(), padded.begin());
  D3D11_BOX box{0, 0, 0, UINT(kStopRowTexels), UINT(rows), 1};
  c_->UpdateSubresource(stops_.tex.Get(), 0, &box, padded.data(), kStopRowTexels * 16, 0);
  return {};
}

base::Status frameDrawer::uploadInstances(std::span<const Instance> list) {
  // At least one instance, so the buffer is never zero-sized.
  const size_t n = std::max<size_t>(list.size(), 1);
  if (!instances_ || n > instanceCapacity_) {
    // Capacity at least doubles. For example, 100 with a need of 150 becomes 200, and a need of
    // 500 becomes 500. A failure sets the capacity to 0 so the next call tries again.
    instanceCapacity_ = std::max<size_t>(n, instanceCapacity_ * 2);
    D3D11_BUFFER_DESC d{};
    d.ByteWidth = UINT(instanceCapacity_ * sizeof(Instance));
    d.Usage = D3D11_USAGE_DYNAMIC;
    d.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    instances_.Reset();
    const HRESULT hr = d_->CreateBuffer(&d, nullptr, &instances_);
    if (FAILED(hr)) {
      instanceCapacity_ = 0;
      return std::unexpected(failed("cannot create the instance buffer", hr));
    }
  }
  D3D11_MAPPED_SUBRESOURCE m;
  const HRESULT hr = c_->Map(instances_.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m);
  if (FAILED(hr)) return std::unexpected(failed("cannot fill the instance buffer", hr));
  if (!list.empty()) std::memcpy(m.pData, list.data(), list.size_bytes());
  c_->Unmap(instances_.Get(), 0);
  return {};
}

ID3D11ShaderResourceView* frameDrawer::atlasView(const atlasMirror& m) const {
  // An atlas that was never synced reads as white.
  return m.t.srv ? m.t.srv.Get() : white_.srv.Get();
}

base::Status frameDrawer::drawMasks() {
  // There is one R8 texture per mask. This list only grows here, and resize() clears it.
  if (out_.Masks.size() > masks_.size()) masks_.resize(out_.Masks.size());
  ID3D11PixelShader* general = pixelShader(kClassGeneral, true);
  c_->PSSetShader(general, nullptr, 0);
  c_->OMSetBlendState(blendMask_.Get(), nullptr, 0xFFFFFFFFu);
  // Mask instances follow the scene instances in the uploaded buffer. For example, with 40 scene
  // instances, a mask's instance 3 is drawn as instance 43.
  const UINT base = UINT(out_.Instances.size());
  for (size_t k = 0; k < out_.Masks.size(); k++) {
    texture& t = masks_[k];
    ComPtr<ID3D11RenderTargetView> rtv;
    // The texture is remade at the frame size, but the target view is made on every call, because
    // makeTexture() creates none.
    if (!t.tex || t.w != width_ || t.h != height_) {
      if (auto st = makeTexture(t, width_, height_, DXGI_FORMAT_R8_UNORM, true, nullptr, 0); !st)
        return st;
    }
    HRESULT hr = d_->CreateRenderTargetView(t.tex.Get(), nullptr, &rtv);
    if (FAILED(hr)) return std::unexpected(failed("cannot create a clip mask target", hr));
    const float one[4] = {1, 1, 1, 1};
    // Cleared to 1, and each mask instance then multiplies it through blendMask_.
    c_->ClearRenderTargetView(rtv.Get(), one);
    // Slots 0–4 are emptied before the mask becomes the target, so no view of a mask is bound as
    // an input at the same time.
    ID3D11ShaderResourceView* none[5] = {};
    c_->PSSetShaderResources(0, 5, none);
    c_->OMSetRenderTargets(1, rtv.GetAddressOf(), nullptr);
    const ClipMask& m = out_.Masks[k];
    const D3D11_RECT sc{m.Box.Left, m.Box.Top, m.Box.Right, m.Box.Bottom};
    c_->RSSetScissorRects(1, &sc);
    for (uint32_t i = 0; i < m.Count; i++) {
      const uint64_t id = out_.MaskImages[m.Start + i];
      ID3D11ShaderResourceView* picture = white_.srv.Get();
      // An id of 0, or an image not mirrored, reads as white.
      if (auto it = images_.find(id); id != 0 && it != images_.end())
        picture = it->second.t.srv.Get();
      ID3D11ShaderResourceView* views[5] = {stops_.srv.Get(), white_.srv.Get(), white_.srv.Get(),
                                            picture, white_.srv.Get()};
      c_->PSSetShaderResources(0, 5, views);
      c_->DrawInstanced(4, 1, 0, base + m.Start + i);
    }
  }
  return {};
}

base::Status frameDrawer::Draw(const scene::Scene& s, std::span<const scene::IRect> bounds,
                               std::span<const scene::IRect> areas) {
  // The size is clamped to 0–16384, so a width of 20000 draws at 16384. A zero or negative size
  // returns success without touching the frame.
  const int w = int(std::clamp<int64_t>(s.Width, 0, 16384));
  const int h = int(std::clamp<int64_t>(s.Height, 0, 16384));
  if (w <= 0 || h <= 0) return {};
  if (auto st = resize(w, h); !st) return st;
  // The frame number advances before syncing, so images seen in this frame are stamped with it.
  frameNo_++;
  builder_.Build(s, bounds, areas, out_);
  summary_ = out_.Summary();
  // With no batches, nothing is synced, uploaded or drawn, but the summary is still updated.
  if (out_.Batches.empty()) return {};
  if (auto st = syncAtlas(mask_, s.MaskAtlas); !st) return st;
  if (auto st = syncAtlas(color_, s.ColorAtlas); !st) return st;
  if (auto st = syncImages(s); !st) return st;
  if (auto st = syncStops(); !st) return st;
  std::vector<Instance> all;
  all.reserve(out_.Instances.size() + out_.MaskInstances.size());
  all.insert(all.end(), out_.Instances.begin(), out_.Instances.end());
  all.insert(all.end(), out_.MaskInstances.begin(), out_.MaskInstances.end());
  if (auto st = uploadInstances(all); !st) return st;

  // The 32-byte layout is the width and height, two zero floats, and four gamma ratios.
  const float constants[8] = {float(w),
                              float(h),
                              0,
                              0,
                              s.Text.GammaRatios[0],
                              s.Text.GammaRatios[1],
                              s.Text.GammaRatios[2],
                              s.Text.GammaRatios[3]};
  c_->UpdateSubresource(constants_.Get(), 0, nullptr, constants, 0, 0);
  if (!out_.Masks.empty()) {
    // drawMasks() switches targets, so bindFrame() runs again afterwards to restore the frame
    // target.
    bindFrame();
    if (auto st = drawMasks(); !st) return st;
  }
  bindFrame();
  for (const Batch& b : out_.Batches) {
    if (b.Effect != 0) {
      if (auto st = drawEffect(b); !st) return st;
      continue;
    }
    ID3D11PixelShader* ps = pixelShader(b.Class, b.Continuous);
    if (!ps) continue;
    ID3D11ShaderResourceView* clip = white_.srv.Get();
    // ClipMask numbers masks from 1. Zero, or a number past the masks, reads as white.
    if (b.ClipMask > 0 && b.ClipMask <= masks_.size()) clip = masks_[b.ClipMask - 1].srv.Get();
    ID3D11ShaderResourceView* views[6] = {stops_.srv.Get(),
                                          atlasView(mask_),
                                          atlasView(color_),
                                          imageView(b.Image, false),
                                          clip,
                                          imageView(b.Chroma, true)};
    c_->PSSetShaderResources(0, 6, views);
    c_->PSSetShader(ps, nullptr, 0);
    ID3D11BlendState* blend = blendOver_.Get();
    if (b.Opaque) blend = blendOpaque_.Get();
    // The later checks win: Hole overrides Opaque, and the subpixel class overrides both.
    if (b.Hole) blend = blendHole_.Get();
    if (b.Class == kClassSubpixel) blend = blendSubpixel_.Get();
    c_->OMSetBlendState(blend, nullptr, 0xFFFFFFFFu);
    const D3D11_RECT sc{b.Scissor.Left, b.Scissor.Top, b.Scissor.Right, b.Scissor.Bottom};
    c_->RSSetScissorRects(1, &sc);
    c_->DrawInstanced(4, b.Count, 0, b.Start);
  }
  // All eleven slots are emptied, so no mask, image or backdrop view stays bound after the frame.
  ID3D11ShaderResourceView* none[kViews] = {};
  c_->PSSetShaderResources(0, kViews, none);
  return {};
}

// Sets the whole pipeline state for drawing into the frame. This is needed after drawMasks() and
// after a backdrop Capture(), both of which change targets, shaders or viewport. Inputs are
// emptied before the frame becomes the target.
void frameDrawer::bindFrame() {
  const UINT stride = sizeof(Instance), offset = 0;
  c_->IASetVertexBuffers(0, 1, instances_.GetAddressOf(), &stride, &offset);
  c_->IASetInputLayout(layout_.Get());
  c_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
  c_->VSSetShader(vs_.Get(), nullptr, 0);
  c_->VSSetConstantBuffers(0, 1, constants_.GetAddressOf());
  c_->PSSetConstantBuffers(0, 1, constants_.GetAddressOf());
  c_->RSSetState(raster_.Get());
  const D3D11_VIEWPORT vp{0, 0, float(width_), float(height_), 0, 1};
  c_->RSSetViewports(1, &vp);
  ID3D11ShaderResourceView* none[kViews] = {};
  c_->PSSetShaderResources(0, kViews, none);
  c_->OMSetRenderTargets(1, frameRTV_.GetAddressOf(), nullptr);
}

ID3D11ShaderResourceView* frameDrawer::imageView(uint64_t id, bool chroma) const {
  // An id of 0, an unknown id, or a missing plane all read as white, so every slot gets a view.
  if (id == 0) return white_.srv.Get();
  const auto it = images_.find(id);
  if (it == images_.end()) return white_.srv.Get();
  const texture& t = chroma ? it->second.chroma : it->second.t;
  return t.srv ? t.srv.Get() : white_.srv.Get();
}

base::Status frameDrawer::drawEffect(const Batch& b) {
  // b.Shader numbers out_.Effects from 1; 0 or an out-of-range number draws nothing.
  if (b.Shader == 0 || b.Shader > out_.Effects.size()) return {};
  const scene::Effect* fx = out_.Effects[b.Shader - 1];
  ID3D11PixelShader* ps = effects_.Shader(fx);
  if (!ps) {
    // SkipEffect is given the effect pointer, and the batch is dropped without an error.
    builder_.SkipEffect(fx);  // said once; left out of later frames
    return {};
  }
  ID3D11ShaderResourceView* backdrop = white_.srv.Get();
  // b.Capture numbers out_.Backdrops from 1. The capture reads what the frame holds so far and
  // leaves the pipeline changed, hence bindFrame().
  if (b.Capture > 0 && b.Capture <= out_.Backdrops.size()) {
    auto view = effects_.Capture(frame_.Get(), out_.Backdrops[b.Capture - 1]);
    if (!view) return std::unexpected(view.error());
    backdrop = *view;
    bindFrame();
  }
  // The registers are the half-open range [Uniforms[0], Uniforms[1]) of out_.Uniforms.
  const std::span<const Vec4> regs(out_.Uniforms.data() + b.Uniforms[0],
                                   b.Uniforms[1] - b.Uniforms[0]);
  if (auto st = effects_.SetUniforms(regs); !st) return st;
  ID3D11ShaderResourceView* clip = white_.srv.Get();
  if (b.ClipMask > 0 && b.ClipMask <= masks_.size()) clip = masks_[b.ClipMask - 1].srv.Get();
  // Slots 0–5 follow the ordinary batch layout with white in place of atlases and image. Slots 6–9
  // hold the effect's four images and slot 10 the backdrop, eleven in all.
  ID3D11ShaderResourceView* views[kViews] = {stops_.srv.Get(),
                                             white_.srv.Get(),
                                             white_.srv.Get(),
                                             white_.srv.Get(),
                                             clip,
                                             white_.srv.Get(),
                                             imageView(b.Textures[0], false),
                                             imageView(b.Textures[1], false),
                                             imageView(b.Textures[2], false),
                                             imageView(b.Textures[3], false),
                                             backdrop};
  c_->PSSetShaderResources(0, kViews, views);
  c_->PSSetShader(ps, nullptr, 0);
  c_->OMSetBlendState(blendOver_.Get(), nullptr, 0xFFFFFFFFu);
  const D3D11_RECT sc{b.Scissor.Left, b.Scissor.Top, b.Scissor.Right, b.Scissor.Bottom};
  c_->RSSetScissorRects(1, &sc);
  // Each effect draws the single instance at b.Start.
  c_->DrawInstanced(4, 1, 0, b.Start);
  return {};
}

base::Result<std::vector<uint8_t>> frameDrawer::Read() {
  // With no frame drawn yet, the result is empty rather than an error.
  if (!frame_) return std::vector<uint8_t>{};
  if (!staging_) {
    // The readback texture copies the frame's description, and resize() drops it when the size
    // changes.
    D3D11_TEXTURE2D_DESC d;
    frame_->GetDesc(&d);
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    const HRESULT hr = d_->CreateTexture2D(&d, nullptr, &staging_);
    if (FAILED(hr)) return std::unexpected(failed("cannot create a readback texture", hr));
  }
  c_->CopyResource(staging_.Get(), frame_.Get());
  D3D11_MAPPED_SUBRESOURCE m;
  const HRESULT hr = c_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &m);
  if (FAILED(hr)) return std::unexpected(failed("cannot read the frame", hr));
  std::vector<uint8_t> pix(size_t(width_) * height_ * 4);
  // Rows are copied one by one because RowPitch can exceed width × 4. The result is tightly packed
  // B, G, R, A, so a width of 100 gives 400 bytes per row.
  for (int y = 0; y < height_; y++)
    std::memcpy(&pix[size_t(y) * width_ * 4],
                static_cast<const uint8_t*>(m.pData) + size_t(y) * m.RowPitch, size_t(width_) * 4);
  c_->Unmap(staging_.Get(), 0);
  return pix;
}

void frameDrawer::TrimImages(uint64_t frames) {
  // Drops images unused for more than `frames` frames. For example, at frame 50, an image last
  // used at 45 with frames = 4 is removed, since 5 > 4.
  std::erase_if(images_, [&](const auto& kv) { return frameNo_ - kv.second.used > frames; });
}

void frameDrawer::Release() {
  effects_.Release();
  images_.clear();
  masks_.clear();
  mask_ = {};
  color_ = {};
  stops_ = {};
  white_ = {};
  instances_.Reset();
  constants_.Reset();
  frame_.Reset();
  frameRTV_.Reset();
  staging_.Reset();
  for (auto& p : ps_) p.Reset();
  vs_.Reset();
  layout_.Reset();
  blendOver_.Reset();
  blendOpaque_.Reset();
  blendHole_.Reset();
  blendSubpixel_.Reset();
  blendMask_.Reset();
  raster_.Reset();
  // ClearState unbinds everything from the context before the context and device references are
  // dropped.
  if (c_) c_->ClearState();
  d_ = nullptr;
  c_ = nullptr;
  dev_.reset();
}

}  // namespace weft::gpu
