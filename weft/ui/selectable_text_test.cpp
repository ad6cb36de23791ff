// Selectable texts: pointer and key selection over a text's own layout,
// copying, the edit menu, and what a changing string does to a selection.
#include <gtest/gtest.h>

#include "weft/internal/platform/keys.h"
#include "weft/internal/text/stub_engine.h"
#include "weft/testing/headless_host.h"
#include "weft/testing/surface_events.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {
namespace {

using platform::SurfaceEvent;
using Kind = platform::SurfaceEventKind;
namespace key = platform;

// A selectable text at (0, 0) and a button below it; the stub engine makes
// every character 7 pixels wide (14 for ideographs) and lines 14 tall.
struct TextWindow {
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  std::string shown = "hello big world";
  uint64_t id = 0, button = 0;
  std::unique_ptr<engine> rt;

  TextWindow() {
    host.text = &measurer;
    rt = std::make_unique<engine>(
        [this](Context& c) {
          c.SetMenuPresentation(MenuPresentation::Drawn);
          Column(c).AlignItems(Align::Start).Children([&] {
            id = Text(c, shown).Selectable().id();
            button = ButtonBase(c).Size(50, 20).id();
          });
        },
        &host);
    rt->frameEvent();
  }
  void pointer(Kind k, float x, float y, int button = 0, int clicks = 1) {
    SurfaceEvent ev = weft::testing::pointerEvent(k, x, y, button, clicks);
    rt->event(ev);
  }
  void click(float x, float y, int button = 0, int clicks = 1) {
    pointer(Kind::kPointerMove, x, y);
    pointer(Kind::kPointerDown, x, y, button, clicks);
    pointer(Kind::kPointerUp, x, y, button, clicks);
    rt->frameEvent();
  }
  void press(uint16_t k, uint8_t mods = 0) {
    SurfaceEvent ev = weft::testing::keyEvent(Kind::kKeyDown, k, mods);
    rt->event(ev);
    rt->frameEvent();
  }
  editor& ed() { return *rt->stateOf(id)->edit; }
};

TEST(SelectableText, DraggingSelectsAndPrimaryCCopies) {
  TextWindow w;
  w.pointer(Kind::kPointerMove, 44, 7);
  w.pointer(Kind::kPointerDown, 44, 7);
  w.pointer(Kind::kPointerMove, 64, 7);
  w.pointer(Kind::kPointerUp, 64, 7);
  w.rt->frameEvent();
  EXPECT_EQ(w.rt->focused, w.id);
  EXPECT_EQ(w.ed().selectedText(), "big");
  w.press(key::kKeyA + ('C' - 'A'), platform::kModControl);
  EXPECT_EQ(w.host.clipboard, "big");
  // Edits are ignored.
  w.press(key::kKeyBackspace);
  EXPECT_EQ(w.ed().text(), "hello big world");
  // Another element takes the focus: the text no longer owns the keys.
  w.click(10, 24);
  EXPECT_NE(w.rt->focused, w.id);
}

TEST(SelectableText, DoubleClickSelectsAWordAlsoInChineseText) {
  TextWindow w;
  w.click(50, 7);
  w.click(50, 7, 0, 2);
  EXPECT_EQ(w.ed().selectedText(), "big");
  // Ideographs are 14 pixels wide; each is a word in the text system's
  // segmentation, a run of Latin letters is one.
  w.shown = "\xE5\xAE\x89\xE8\xA3\x85 Lumio";
  w.rt->frameEvent();
  w.click(20, 7);
  w.click(20, 7, 0, 2);
  EXPECT_EQ(w.ed().selectedText(), "\xE8\xA3\x85");
  w.click(50, 7);
  w.click(50, 7, 0, 2);
  EXPECT_EQ(w.ed().selectedText(), "Lumio");
}

TEST(SelectableText, AGrowingStringKeepsItsSelectionAnotherResetsIt) {
  TextWindow w;
  w.click(50, 7);
  w.press(key::kKeyA + ('A' - 'A'), platform::kModControl);
  EXPECT_EQ(w.ed().selectedText(), "hello big world");
  w.shown += "!";
  w.rt->frameEvent();
  EXPECT_EQ(w.ed().selectedText(), "hello big world");
  w.shown = "other";
  w.rt->frameEvent();
  EXPECT_FALSE(w.ed().hasSelection());
}

TEST(SelectableText, ItsMenuHoldsCopyAndSelectAll) {
  TextWindow w;
  w.click(50, 7);
  w.click(50, 7, 0, 2);
  w.click(55, 7, 1);  // inside the selection: it stays
  const editMenu& m = *w.rt->editing->menu;
  ASSERT_TRUE(m.open);
  ASSERT_EQ(m.items.size(), 3u);
  EXPECT_EQ(m.items[0].label, "Copy");
  EXPECT_TRUE(m.items[0].enabled);
  EXPECT_TRUE(m.items[1].separator());
  EXPECT_EQ(m.items[2].label, "Select All");
  w.press(key::kKeyArrowDown);
  w.press(key::kKeyEnter);
  w.rt->frameEvent();
  EXPECT_EQ(w.host.clipboard, "big");
}

TEST(SelectableText, ASecondaryClickOnALaterLineActsOnThatLine) {
  TextWindow w;
  w.shown = "hello\nbig world";
  w.rt->frameEvent();
  // Outside any selection the caret moves, collapsed, under the pointer:
  // "big wor|ld" on the second line.
  w.click(50, 21, 1);
  ASSERT_TRUE(w.rt->editing->menu->open);
  EXPECT_EQ(w.ed().anchor(), 13);
  EXPECT_EQ(w.ed().caret(), 13);
  // Inside a selection on the second line the selection stays.
  w.click(10, 21);
  w.click(10, 21, 0, 2);
  EXPECT_EQ(w.ed().selectedText(), "big");
  w.click(15, 21, 1);
  ASSERT_TRUE(w.rt->editing->menu->open);
  EXPECT_EQ(w.ed().selectedText(), "big");
}

// Ten lines of 14 pixels in a box that shows 80 of them and scrolls, as
// one selectable text or as ten texts of a Selectable box.
struct ScrollWindow {
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  uint64_t scroller = 0;
  std::unique_ptr<engine> rt;

  explicit ScrollWindow(bool scoped) {
    host.text = &measurer;
    rt = std::make_unique<engine>(
        [this, scoped](Context& c) {
          Column(c).AlignItems(Align::Start).Children([&] {
            Element box = Column(c).ScrollY().Size(200, 80).AlignItems(Align::Start);
            scroller = box.id();
            box.Children([&] {
              if (!scoped) {
                std::string all;
                for (int i = 0; i < 10; ++i) all += (i > 0 ? "\nl" : "l") + std::to_string(i);
                Text(c, all).Selectable();
                return;
              }
              Column(c).Selectable().AlignItems(Align::Start).Children([&] {
                for (int i = 0; i < 10; ++i) Text(c, "l" + std::to_string(i));
              });
            });
          });
        },
        &host);
    rt->frameEvent();
  }
  void pointer(Kind k, float x, float y) {
    SurfaceEvent ev = weft::testing::pointerEvent(k, x, y);
    rt->event(ev);
  }
  float scrollY() const { return rt->stateOf(scroller)->scrollY; }
  std::string selected() const {
    if (rt->editing->selection.scope != 0) return scopeSelectedText(*rt);
    const state* st = rt->stateOf(rt->focused);
    return st != nullptr && st->edit ? st->edit->selectedText() : "";
  }
};

TEST(SelectableText, DraggingNearAScrollingEdgeScrollsWhileTheSelectionFollows) {
  for (bool scoped : {false, true}) {
    ScrollWindow w(scoped);
    w.pointer(Kind::kPointerMove, 1, 5);
    w.pointer(Kind::kPointerDown, 1, 5);
    // 3 pixels inside the bottom edge: 14.5 pixels a frame until the end
    // (60) shows, and then no more frames.
    w.pointer(Kind::kPointerMove, 1, 77);
    const int frames = w.host.pump(*w.rt, 20);
    EXPECT_FLOAT_EQ(w.scrollY(), 60) << scoped;
    EXPECT_LT(frames, 20) << scoped;
    EXPECT_EQ(w.selected(), "l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\n") << scoped;
    // In the middle nothing scrolls.
    w.pointer(Kind::kPointerMove, 1, 40);
    w.host.pump(*w.rt, 20);
    EXPECT_FLOAT_EQ(w.scrollY(), 60) << scoped;
    // Above the box: at most 16 pixels a frame, back to the top.
    w.pointer(Kind::kPointerMove, 1, -10);
    w.rt->frameEvent();
    EXPECT_FLOAT_EQ(w.scrollY(), 44) << scoped;
    w.host.pump(*w.rt, 20);
    EXPECT_FLOAT_EQ(w.scrollY(), 0) << scoped;
    EXPECT_EQ(w.selected(), "") << scoped;
    // Once released, a pointer near the edge scrolls nothing.
    w.pointer(Kind::kPointerUp, 1, -10);
    w.pointer(Kind::kPointerMove, 1, 77);
    w.host.pump(*w.rt, 20);
    EXPECT_FLOAT_EQ(w.scrollY(), 0) << scoped;
  }
}

}  // namespace
}  // namespace weft::ui
