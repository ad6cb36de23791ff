// Parses arbitrary bytes as SVG and draws what parses, small, plain and
// rotated, with a font stand-in so text paths are exercised too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "weft/internal/svg/compile.h"
#include "weft/internal/svg/path_data.h"

namespace {

// Draws one rectangle per character, at most 64 of them, spaced half the font size apart, 0.8 of
// that spacing wide and 0.7 of the size tall above the baseline. At size 20, each rectangle is 8
// by 14, one every 10 units.
class BoxFonts : public weft::svg::Fonts {
 public:
  bool Outline(const weft::svg::FontRequest& r, weft::svg::TextOutline* out) override {
    out->path = weft::svg::Path{};
    double w = r.size / 2;
    for (size_t i = 0; i < r.text.size() && i < 64; ++i)
      weft::svg::AppendRect(out->path, i * w, -0.7 * r.size, w * 0.8, 0.7 * r.size, 0, 0);
    out->advance = w * static_cast<double>(r.text.size());
    out->ascent = 0.8 * r.size;
    out->descent = 0.2 * r.size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view src(reinterpret_cast<const char*>(data), size);
  // The last byte's low bit picks basic parsing.
  bool basic = size > 0 && (data[size - 1] & 1);
  weft::svg::Doc doc;
  // A non-null status means the parse failed, so only documents that parsed are drawn.
  if (!weft::svg::ParseDoc(src, basic, &doc).IsNull()) return 0;
  // 32 by 32 RGBA pixels, 128 bytes per row.
  std::vector<uint8_t> pix(32 * 32 * 4, 0);
  weft::svg::Image image{pix.data(), 32, 32, 32 * 4};
  BoxFonts fonts;
  doc.Draw(image, {255, 0, 0, 200}, false, false, &fonts);
  doc.Draw(image, {0, 0, 255, 255}, true, true, nullptr);
  doc.DrawRotated(image, 24, 24, 30, {0, 255, 0, 128}, false, false, &fonts);
  return 0;
}
