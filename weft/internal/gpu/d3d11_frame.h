// Draws scenes with Direct3D 11 into a frame texture of the target's size:
// builds the frame (builder.h), keeps the textures that mirror the scene's
// atlases, images and gradient stops in step, renders clip masks and draws
// the batches. The window renderer copies the frame texture to its swap
// chain; tests read it back.
//
// Threads: one drawer per renderer, used on the main thread. Failures are
// device failures ("d3d11: ..." texts with their HRESULT): the drawer is
// not used again after one.
#pragma once

#include <d3d11.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "weft/internal/gpu/builder.h"
#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/d3d11_effects.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu {

class frameDrawer {
 public:
  // Compiles the shaders (D3DCompile from d3dcompiler_47.dll) and makes the
  // pipeline states on `device`.
  base::Status Init(const std::shared_ptr<d3dDevice>& device);

  // Draws `areas` of `s` into the frame texture (resized to the scene when
  // needed; a resize redraws nothing by itself: pass the whole target).
  base::Status Draw(const scene::Scene& s, std::span<const scene::IRect> bounds,
                    std::span<const scene::IRect> areas);

  // The frame texture (B, G, R, A; premultiplied).
  ID3D11Texture2D* Frame() const { return frame_.Get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The frame's pixels, B, G, R, A bytes, rows of 4 × Width() (tests).
  base::Result<std::vector<uint8_t>> Read();

  // The last frame's summary (BuildOutput::Summary).
  const std::string& Summary() const { return summary_; }
  const BuildOutput& Last() const { return out_; }
  Builder& builder() { return builder_; }

  // Drops the textures of images no frame drew in the last `frames` frames.
  void TrimImages(uint64_t frames);
  void Release();

 private:
  struct texture {
    ComPtr<ID3D11Texture2D> tex;
    ComPtr<ID3D11ShaderResourceView> srv;
    int w = 0, h = 0;
  };
  struct atlasMirror {
    texture t;
    const scene::Atlas* atlas = nullptr;
    uint64_t gen = 0, version = 0;
  };
  struct imageTexture {
    texture t;       // RGBA, or a video frame's luma plane
    texture chroma;  // a video frame's Cb, Cr plane
    uint64_t version = 0;
    uint64_t used = 0;  // frame number
  };

  base::Status resize(int w, int h);
  base::Status makeTexture(texture& t, int w, int h, DXGI_FORMAT f, bool target, const void* pix,
                           int pitch);
  base::Status syncAtlas(atlasMirror& m, const scene::Atlas* a);
  base::Status syncImage(const scene::Image& img);
  // The scene's images and the builder's pictures, by id and version.
  base::Status syncImages(const scene::Scene& s);
  base::Status syncStops();
  base::Status uploadInstances(std::span<const Instance> list);
  ID3D11PixelShader* pixelShader(uint8_t cls, bool continuous);
  base::Status drawMasks();
  base::Status drawEffect(const Batch& b);
  // Sets what the batches draw with (after the clip masks and backdrops).
  void bindFrame();
  ID3D11ShaderResourceView* imageView(uint64_t id, bool chroma) const;
  ID3D11ShaderResourceView* atlasView(const atlasMirror& m) const;

  std::shared_ptr<d3dDevice> dev_;
  ID3D11Device* d_ = nullptr;
  ID3D11DeviceContext* c_ = nullptr;
  ComPtr<ID3D11VertexShader> vs_;
  ComPtr<ID3D11InputLayout> layout_;
  std::array<ComPtr<ID3D11PixelShader>, 14> ps_;
  std::array<bool, 14> psFailed_{};
  ComPtr<ID3D11BlendState> blendOver_, blendOpaque_, blendHole_, blendSubpixel_, blendMask_;
  ComPtr<ID3D11RasterizerState> raster_;
  ComPtr<ID3D11Buffer> constants_;
  ComPtr<ID3D11Buffer> instances_;
  size_t instanceCapacity_ = 0;
  texture stops_;
  int stopRows_ = 0;
  atlasMirror mask_, color_;
  std::unordered_map<uint64_t, imageTexture> images_;
  std::vector<texture> masks_;
  ComPtr<ID3D11Texture2D> frame_;
  ComPtr<ID3D11RenderTargetView> frameRTV_;
  ComPtr<ID3D11Texture2D> staging_;
  texture white_;  // bound where a texture is unused
  int width_ = 0, height_ = 0;
  uint64_t frameNo_ = 0;
  effectDrawer effects_;
  Builder builder_;
  BuildOutput out_;
  std::string summary_;
};

}  // namespace weft::gpu
