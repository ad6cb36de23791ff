// The stub engine: every grapheme cluster is a fixed box, half the font size
// wide (a full size for East Asian wide characters, nothing for invisible
// format characters), ascent 0.8 and descent 0.2 of the size. Lines break
// after spaces, hyphens and soft hyphens and around wide characters; a word
// longer than the line breaks between clusters. Right-to-left runs are
// reordered with a simple two-level bidi. It has every installed family that
// it is told about and rasterises each glyph as a filled box (sub-pixel boxes
// carry coverages 255, 170, 85 from the first sub-pixel to the last, so the
// stripe order shows).
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "weft/internal/text/engine.h"

namespace weft::text {

class StubEngine : public engine {
 public:
  // `families`: the families this engine claims are installed.
  explicit StubEngine(std::vector<std::string> families = {"Segoe UI", "Tahoma", "Arial"});

  const Font* font(const FontRequest& req) override;
  std::vector<ShapedLine> shape(const ShapeRequest& req) override;
  GlyphBitmap glyph(const GlyphKey& key) override;
  TextParams textParams() override;
  bool join() override { return join_; }
  GlyphBitmap glyphRun(const RunKey& key) override;
  FontRendering systemRendering() override { return system_; }
  base::Result<std::string> registerFont(std::span<const uint8_t> data) override;
  std::vector<FontFamily> appFamilies() override;
  std::vector<FontFamily> systemFamilies() override;
  bool refreshFonts() override;

  // Box metrics, exposed for tests.
  static float Advance(char32_t r, float size);

  // Whether runs are joined into one image (off unless a test turns it on).
  void SetJoin(bool join) { join_ = join; }
  // What the engine reports as the system's rendering settings.
  void SetSystemRendering(FontRendering r) { system_ = std::move(r); }

  int ShapeCalls() const { return shapeCalls_; }
  int RunCalls() const { return runCalls_; }
  int GlyphCalls() const { return glyphCalls_; }
  // The families of the last font request (resolution and fallback order).
  const FontRequest& LastFontRequest() const { return lastRequest_; }
  // Installs a family; the engine sees it when it reads the fonts again.
  void Install(std::string family) { installed_.push_back(std::move(family)); }

 private:
  struct fontData {
    Font font;
    std::string family;
    float tabSize = 0;
  };
  std::vector<std::string> families_;
  std::vector<std::string> registered_;
  std::vector<std::string> installed_;  // not yet read
  std::map<std::tuple<std::string, float, int, bool, float>, std::unique_ptr<fontData>> fonts_;
  FontRequest lastRequest_;
  int shapeCalls_ = 0;
  int glyphCalls_ = 0;
  int runCalls_ = 0;
  bool join_ = false;
  FontRendering system_;
};

}  // namespace weft::text
