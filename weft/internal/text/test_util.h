// Shared fixture of the text tests: a System over the stub engine, whose
// boxes make every width easy to predict (size 10: Latin 5, CJK 10 wide).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/utf.h"
#include "weft/internal/text/stub_engine.h"
#include "weft/internal/text/system.h"

namespace weft::text {

class TextTest : public ::testing::Test {
 protected:
  TextTest() {
    auto e = std::make_unique<StubEngine>();
    eng = e.get();
    sys = std::make_unique<System>(std::move(e));
  }

  static Params P(std::string text, float width = 0) {
    Params p;
    p.Text = std::move(text);
    p.Style.Family = "MiSans, system-ui, Microsoft YaHei UI";
    p.Style.Size = 10;
    p.Width = width;
    return p;
  }

  std::shared_ptr<const Layout> L(const Params& p) { return sys->LayoutFrom(nullptr, p); }

  // The runes a line covers, as UTF-8.
  static std::string Runes(const Layout& l, size_t line) {
    const Line& ln = l.Lines.at(line);
    std::string out;
    for (int32_t i = ln.Start; i < ln.End; ++i) base::AppendUtf8(out, l.Runes[i]);
    return out;
  }
  // What a line shows: its glyphs (the stub's glyph ids are code points) in
  // visual order, as UTF-8.
  static std::string Shown(const Layout& l, size_t line) {
    std::string out;
    for (const Glyph& g : l.Lines.at(line).Glyphs) base::AppendUtf8(out, g.ID);
    return out;
  }

  StubEngine* eng = nullptr;
  std::unique_ptr<System> sys;
};

}  // namespace weft::text
