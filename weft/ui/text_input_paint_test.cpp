// What a text input paints: placeholder, selection under the text,
// composition underline and the caret with its blink.
#include <gtest/gtest.h>

#include "weft/internal/platform/keys.h"
#include "weft/ui/editor.h"
#include "weft/ui/element.h"
#include "weft/ui/paint_test_util.h"

namespace weft::ui {
namespace {

using platform::SurfaceEvent;
using testing::describe;
using testing::PaintWindow;
using Kind = platform::SurfaceEventKind;

struct InputPaint {
  PaintWindow w{200, 40};
  std::string value;
  uint64_t id = 0;
  InputPaint() {
    w.view = [this](Context& c) {
      Element e = TextInputBase(c, &value).Size(150, 24).Placeholder("type here");
      id = e.id();
    };
  }
  void focus() {
    SurfaceEvent ev;
    ev.Kind = Kind::kPointerDown;
    ev.X = 140;
    ev.Y = 12;
    ev.Clicks = 1;
    w.rt->event(ev);
    ev.Kind = Kind::kPointerUp;
    w.rt->event(ev);
  }
  // The fills of the frame (after the window's background) and whether it
  // drew glyphs in `glyphColor`.
  std::vector<std::string> fills(const scene::Scene& s) {
    std::vector<std::string> out;
    for (size_t i = 1; i < s.Ops.size(); ++i) {
      if (s.Ops[i].Kind == scene::kFill) out.push_back(describe(s.Ops[i]));
    }
    return out;
  }
  bool glyphsIn(const scene::Scene& s, Color c) {
    for (const scene::Op& op : s.Ops) {
      if (op.Kind != scene::kGlyphs) continue;
      for (uint32_t g = op.Start; g < op.End; ++g) {
        if (s.Glyphs[g].Color == sceneColor(c)) return true;
      }
    }
    return false;
  }
};

TEST(TextInputPaint, AnEmptyInputShowsItsPlaceholderInTheMutedColour) {
  InputPaint p;
  const scene::Scene& s = p.w.frame();
  EXPECT_TRUE(p.glyphsIn(s, LightTheme()->TextMuted));
  p.value = "x";
  const scene::Scene& t = p.w.frame();
  EXPECT_FALSE(p.glyphsIn(t, LightTheme()->TextMuted));
  EXPECT_TRUE(p.glyphsIn(t, LightTheme()->Text));
}

TEST(TextInputPaint, SelectionCompositionAndTheBlinkingCaret) {
  InputPaint p;
  p.value = "abcd";
  p.w.frame();
  p.focus();
  p.w.frame();
  const std::string accent = describe([&] {
    scene::Op op;
    op.Kind = scene::kFill;
    op.Rect = scene::Rect{28, 5, 1, 14};  // after "abcd", as tall as the line
    op.Color = sceneColor(LightTheme()->Accent);
    return op;
  }());
  EXPECT_EQ(p.fills(p.w.frame()), std::vector<std::string>{accent});
  // Half a period later the caret is off, and a repaint is due at the flip.
  p.w.host.clock += 600 * Millisecond;
  EXPECT_TRUE(p.fills(p.w.frame()).empty());
  EXPECT_NE(p.w.host.repaintAt, 0);
  // Select "bc": the selection fill comes before the text.
  p.w.rt->stateOf(p.id)->edit->select(1, 3);
  p.w.host.clock += 530 * Millisecond;
  const scene::Scene& s = p.w.frame();
  ASSERT_GE(s.Ops.size(), 3u);
  scene::Op sel;
  sel.Kind = scene::kFill;
  sel.Rect = scene::Rect{7, 5, 14, 14};
  sel.Color = sceneColor(LightTheme()->Selection);
  size_t selAt = 0, textAt = 0;
  for (size_t i = 0; i < s.Ops.size(); ++i) {
    if (describe(s.Ops[i]) == describe(sel)) selAt = i;
    if (s.Ops[i].Kind == scene::kGlyphs) textAt = i;
  }
  EXPECT_GT(selAt, 0u);
  EXPECT_LT(selAt, textAt);
  // A composition is underlined one pixel high, two above the line's bottom.
  SurfaceEvent ev;
  ev.Kind = Kind::kComposition;
  ev.Text = "xy";
  ev.Caret = 2;
  p.w.rt->event(ev);
  const scene::Scene& c = p.w.frame();
  scene::Op line;
  line.Kind = scene::kFill;
  line.Rect = scene::Rect{7, 16, 14, 1};
  line.Color = sceneColor(LightTheme()->Text);
  bool underlined = false;
  for (const scene::Op& op : c.Ops) underlined = underlined || describe(op) == describe(line);
  EXPECT_TRUE(underlined);
}

TEST(TextInputPaint, ASelectableTextShowsItsSelectionOnlyWhileFocused) {
  PaintWindow w{200, 60};
  uint64_t id = 0;
  w.view = [&](Context& c) {
    Column(c).AlignItems(Align::Start).Children([&] {
      id = Text(c, "abcd").Selectable().id();
      ButtonBase(c).Size(40, 20);
    });
  };
  w.frame();
  auto selectionFills = [&](const scene::Scene& s) {
    int n = 0;
    for (const scene::Op& op : s.Ops) {
      n += op.Kind == scene::kFill && op.Color == sceneColor(LightTheme()->Selection) ? 1 : 0;
    }
    return n;
  };
  SurfaceEvent ev;
  ev.Kind = Kind::kPointerDown;
  ev.X = 2;
  ev.Y = 5;
  ev.Clicks = 1;
  w.rt->event(ev);
  ev.Kind = Kind::kPointerMove;
  ev.X = 15;
  w.rt->event(ev);
  ev.Kind = Kind::kPointerUp;
  w.rt->event(ev);
  EXPECT_EQ(selectionFills(w.frame()), 1);
  EXPECT_EQ(w.rt->stateOf(id)->edit->selectedText(), "ab");
  // The button takes the focus: the selection is no longer shown.
  ev.Kind = Kind::kPointerDown;
  ev.X = 10;
  ev.Y = 24;
  w.rt->event(ev);
  ev.Kind = Kind::kPointerUp;
  w.rt->event(ev);
  EXPECT_EQ(selectionFills(w.frame()), 0);
}

}  // namespace
}  // namespace weft::ui
