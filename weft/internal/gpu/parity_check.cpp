/*
 * Draws one scene with both renderers and compares the frames channel by channel. SetUp acquires a
 * device and initialises the drawer on it; TearDown releases the drawer before the device. Check
 * renders the CPU image, draws the requested areas on the GPU and reads the frame back. It then
 * tallies each pixel's largest channel difference into a ParityResult, reports through non-fatal
 * expectations and prints a summary line.
 */
#include "weft/internal/gpu/parity_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "weft/internal/raster/png_io.h"
#include "weft/internal/raster/renderer.h"

namespace weft::gpu::testing {

void ParityTest::SetUp() {
  auto d = AcquireDevice(nullptr);
  // A failed assertion here ends the test before its body runs.
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  dev_ = *d;
  auto st = drawer_.Init(dev_);
  ASSERT_TRUE(st.has_value()) << st.error().Message();
}

void ParityTest::TearDown() {
  drawer_.Release();
  // `dev_` stays empty when SetUp stopped before assigning it.
  if (dev_) ReleaseDevice(dev_);
}

ParityResult ParityTest::Check(const std::string& name, const scene::Scene& s,
                               std::span<const scene::IRect> areas,
                               const ParityTolerance& tolerance) {
  ParityResult r;
  const int w = int(s.Width), h = int(s.Height);
  if (w < 1 || h < 1) {
    ADD_FAILURE() << name << ": an empty scene (" << s.Width << " x " << s.Height << ")";
    return r;
  }
  raster::OwnedImage cpu(w, h);
  raster::Render(cpu.image, s);
  std::vector<scene::IRect> bounds;
  scene::OpBounds(s, 1, bounds);
  const scene::IRect whole{0, 0, w, h};
  // `whole` is a local that outlives the Draw call, so pointing `areas` at it is enough.
  if (areas.empty()) areas = std::span<const scene::IRect>(&whole, 1);
  if (auto st = drawer_.Draw(s, bounds, areas); !st) {
    ADD_FAILURE() << name << ": " << st.error().Message();
    return r;
  }
  auto got = drawer_.Read();
  if (!got) {
    ADD_FAILURE() << name << ": " << got.error().Message();
    return r;
  }
  // This size check guards the indexing of cpu.pix below, which assumes the same layout.
  if (got->size() != size_t(w) * size_t(h) * 4) {
    ADD_FAILURE() << name << ": read back " << got->size() << " bytes for " << w << " x " << h;
    return r;
  }
  // Both targets hold premultiplied B, G, R, A rows of 4 × w bytes.
  for (size_t p = 0; p < got->size(); p += 4) {
    int d = 0;
    for (size_t ch = 0; ch < 4; ch++)
      d = std::max(d, std::abs(int((*got)[p + ch]) - int(cpu.pix[p + ch])));
    r.worst = std::max(r.worst, d);
    // Differences of 5 or more all land in the last bucket, index 5.
    r.byDifference[std::min(size_t(d), r.byDifference.size() - 1)]++;
    if (d > tolerance.loose) r.differing++;
  }
  // With 10 differing pixels in a 100 × 100 scene, the share is exactly 0.001, which still passes
  // because `within` uses ≤.
  r.share = double(r.differing) / (double(w) * double(h));

  const char* keep = std::getenv("LUMIO_PARITY_IMAGES");
  // The folder is joined to the name with no separator added.
  const std::string dir = keep != nullptr ? keep : ::testing::TempDir();
  if (!r.within(tolerance) || keep != nullptr) {
    auto write = [&](const char* side, const raster::Image& img) {
      const std::string path = dir + name + side;
      if (auto wrote = raster::WritePNG(path, raster::ToStraightRGBA(img)); !wrote)
        std::fprintf(stderr, "parity: %s: %s\n", path.c_str(), wrote.error().Message().c_str());
    };
    // The read-back bytes are wrapped as an image with a row stride of 4 × w.
    write("-gpu.png", raster::Image{w, h, w * 4, got->data()});
    write("-cpu.png", cpu.image);
  }
  EXPECT_LE(r.worst, tolerance.channel)
      << name << ": see " << dir << name << "-gpu.png and -cpu.png";
  EXPECT_LE(r.share, tolerance.share)
      << name << ": " << r.differing << " pixels differ by more than " << tolerance.loose;
  const auto& n = r.byDifference;
  // The summary line is printed whether or not the scene passed.
  std::printf(
      "%s: worst channel difference %d, %d pixels (%.3f%%) differ by more than %d "
      "(by 2: %d, 3: %d, 4: %d, more: %d); %s\n",
      name.c_str(), r.worst, r.differing, r.share * 100, tolerance.loose, n[2], n[3], n[4], n[5],
      drawer_.Summary().c_str());
  return r;
}

}  // namespace weft::gpu::testing
