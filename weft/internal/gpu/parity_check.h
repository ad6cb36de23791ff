// Pixel parity between the Direct3D 11 renderer and the CPU rasteriser, for
// tests: a fixture that draws a scene with both (the offscreen frameDrawer,
// read back), compares the pixels and reports through GoogleTest.
//
// Tolerance (kSceneTolerance): a channel may differ by at most 3, and at
// most 0.1 % of the pixels may differ by more than 1. Both sides evaluate
// the same formulas in 32-bit float, but the GPU composes a pixel in one
// step where the CPU sometimes takes two byte-rounded steps (a fill under
// its border; fully covered spans blended in integers), and the shader's
// sqrt, exp and atan2 (pow-based and polynomial) differ from libm's in the
// last bits: a byte moves by one, a blend of two such values by two, and
// hardware drivers may round once more. A real fault (a wrong corner, paint,
// clip or glyph) moves whole edges or colours and fails both. Scenes that
// stack many translucent layers over every pixel add one such step per
// layer; their tests pass a tolerance of their own and say why.
//
// Images: LUMIO_PARITY_IMAGES names a folder (ending in a separator) that
// receives both images of every scene checked, <name>-gpu.png and
// <name>-cpu.png; without it, only the images of failing scenes are
// written, to the test's temporary folder.
//
// Windows only. One device and drawer per test (SetUp acquires them,
// TearDown releases them); main thread.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>

#include "weft/internal/gpu/d3d11_device.h"
#include "weft/internal/gpu/d3d11_frame.h"
#include "weft/internal/scene/differ.h"
#include "weft/internal/scene/scene.h"

namespace weft::gpu::testing {

// How far the renderers may differ: no channel by more than `channel`, and
// at most `share` of the pixels by more than `loose`.
struct ParityTolerance {
  int channel = 3;
  int loose = 1;
  double share = 0.001;
};
inline constexpr ParityTolerance kSceneTolerance{};

// How far the two renderers' pixels of one scene lie apart.
struct ParityResult {
  int worst = 0;      // the largest difference of one channel (0-255)
  int differing = 0;  // pixels with a channel that differs by more than the tolerance's `loose`
  double share = 0;   // differing / all pixels
  // Pixels by their largest channel difference: 0, 1, 2, 3, 4 and more.
  std::array<int, 6> byDifference{};
  bool within(const ParityTolerance& t) const { return worst <= t.channel && share <= t.share; }
};

class ParityTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Draws `areas` of `s` (all of it when empty) over the drawer's last
  // frame, and compares the whole frame with the CPU rasteriser's full
  // drawing: a failure of the GPU side or a difference past `tolerance`
  // fails the test (non-fatally, so the caller may go on with other
  // scenes). Prints one summary line per scene and writes the images as
  // described above; `name` names them.
  ParityResult Check(const std::string& name, const scene::Scene& s,
                     std::span<const scene::IRect> areas = {},
                     const ParityTolerance& tolerance = kSceneTolerance);

  frameDrawer drawer_;

 private:
  std::shared_ptr<d3dDevice> dev_;
};

}  // namespace weft::gpu::testing
