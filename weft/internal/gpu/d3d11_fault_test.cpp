// Device faults through the renderer's device seam: creation failing, a
// present reporting a removed device, and a window-less surface.
#include <gtest/gtest.h>

#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/d3d11_renderer.h"
#include "weft/internal/gpu/d3d11_test_window.h"
#include "weft/internal/gpu/renderer.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu {
namespace {

using testing::testWindow;

// A 64×48 white scene with one rectangle filled with colour {200,0,0,255}.
scene::Scene small() {
  scene::Scene s;
  s.Width = 64, s.Height = 48;
  s.Clear = {255, 255, 255, 255};
  scene::Op op;
  op.Rect = {8, 8, 30, 20};
  op.Color = {200, 0, 0, 255};
  s.Ops.push_back(op);
  return s;
}

class FaultTest : public ::testing::Test {
 protected:
  // Clearing the seam after each test keeps a faked creation or present from reaching later tests.
  void TearDown() override { SetDeviceSeam({}); }
  testWindow window_;
};

TEST_F(FaultTest, NoWindow) {
  // A default NativeSurface has no window, so creation stops before any device is made.
  auto r = NewD3D11Renderer(platform::NativeSurface{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "d3d11: no window");
}

TEST_F(FaultTest, DeviceCreationFails) {
  DeviceSeam seam;
  // Every device creation fails with E_FAIL, which appears in the message as 0x80004005.
  seam.Create = [](IDXGIAdapter*, D3D_DRIVER_TYPE, ID3D11Device**, ID3D11DeviceContext**) {
    return E_FAIL;
  };
  SetDeviceSeam(seam);
  auto r = NewD3D11Renderer(window_.native());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "d3d11: cannot create a device: 0x80004005");
}

TEST_F(FaultTest, RemovedDeviceFailsRenderAndIsReplaced) {
  auto first = NewD3D11Renderer(window_.native());
  ASSERT_TRUE(first) << first.error().Message();
  auto* fr = dynamic_cast<frameInfoRenderer*>(first->get());
  ASSERT_NE(fr, nullptr);
  // A first render on the real device must succeed, and its frame info must report instances,
  // before the fault is injected.
  auto ok = (*first)->Render(small());
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_NE(fr->FrameInfo().find("instances in"), std::string::npos);
  DeviceSeam seam;
  // Every present reports DXGI_ERROR_DEVICE_REMOVED, whatever the real present returned.
  seam.Present = [](HRESULT) { return DXGI_ERROR_DEVICE_REMOVED; };
  SetDeviceSeam(seam);
  scene::Scene changed = small();
  changed.Ops[0].Color = {0, 0, 200, 255};
  auto st = (*first)->Render(changed);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "d3d11: present failed: 0x887a0005");
  // Once lost, the renderer stays failed; the host makes a new one, which
  // gets a new device.
  EXPECT_FALSE((*first)->Render(small()).has_value());
  // With the seam cleared, a second renderer creates a device and renders normally.
  SetDeviceSeam({});
  auto second = NewD3D11Renderer(window_.native());
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_TRUE((*second)->Render(small()).has_value());
  (*first)->Release();
  (*second)->Release();
}

// A canvas's own scene is drawn into its pixels during the outer Render, so the image op that
// shows it finds the pixels already filled.
TEST_F(FaultTest, CanvasesAreDrawnBeforeTheScene) {
  auto r = NewD3D11Renderer(window_.native());
  ASSERT_TRUE(r) << r.error().Message();
  auto canvas = std::make_shared<scene::Image>();
  canvas->id = scene::NextImageID();
  canvas->Scene = std::make_shared<scene::Scene>(small());
  scene::Scene s = small();
  scene::Op shown;
  shown.Kind = scene::kImage;
  shown.Image = canvas;
  shown.Rect = {0, 0, 32, 24};
  s.Ops.push_back(shown);
  s.Canvases.push_back(canvas);
  auto st = (*r)->Render(s);
  ASSERT_TRUE(st) << st.error().Message();
  ASSERT_EQ(canvas->W, 64);
  ASSERT_EQ(canvas->Pix.size(), size_t(64 * 48 * 4));
  // The canvas's red fill at (8, 8).
  const uint8_t* px = &canvas->Pix[(10 * 64 + 10) * 4];
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[3], 255);
  (*r)->Release();
}

// Without registering anything, the test requires a factory to be present already.
TEST_F(FaultTest, ThePlatformFactoryIsTheDefault) { EXPECT_TRUE(bool(RegisteredFactory())); }

}  // namespace
}  // namespace weft::gpu
