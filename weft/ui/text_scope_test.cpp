// Selections across the texts of a Selectable box: dragging, Shift, word
// and paragraph units, keys that cross from text to text, copying, and what
// changing or removing a text does to the selection.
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
// Letter key codes are taken as consecutive from kKeyA, so C is kKeyA + 2.
constexpr uint16_t kKeyC = key::kKeyA + ('C' - 'A');
constexpr uint8_t kShift = platform::kModShift, kCtrl = platform::kModControl;

// A selectable box with 10 pixels of padding holding three texts, one per
// 14-pixel line from y = 10, and a button below. The stub engine makes every
// character 7 pixels wide.
struct ScopeWindow {
  // The measurer refers to the system and the host to the measurer, so these are declared in that
  // order.
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  std::string texts[3] = {"alpha one", "beta two", "gamma three"};
  // Whether the middle text is built; when false, id[1] keeps its last id.
  bool second = true;
  ui::CopyHook hook;
  uint64_t box = 0, id[3] = {}, button = 0;
  // Declared last, so it is destroyed before the host and measurer it uses.
  std::unique_ptr<engine> rt;

  ScopeWindow() {
    host.text = &measurer;
    rt = std::make_unique<engine>(
        [this](Context& c) {
          // A drawn edit menu can be worked with arrow keys and Enter, as the copy tests do.
          c.SetMenuPresentation(MenuPresentation::Drawn);
          Column(c).AlignItems(Align::Start).Children([&] {
            // Start alignment keeps each text as wide as its string, so a press right of its end
            // lands beside it.
            box = Column(c)
                      .Padding(10)
                      .AlignItems(Align::Start)
                      .Selectable()
                      .CopyHook(hook)
                      .Children([&] {
                        id[0] = Text(c, texts[0]).id();
                        if (second) id[1] = Text(c, texts[1]).id();
                        id[2] = Text(c, texts[2]).id();
                      })
                      .id();
            // The box is 10 + 3 × 14 + 10 = 62 pixels tall, so this button spans y 62 to 82 and
            // click(10, 70) hits it.
            button = ButtonBase(c).Size(50, 20).id();
          });
        },
        &host);
    rt->frameEvent();
  }
  // x(6) = 10 + 42 = 52, the boundary before the "o" of "alpha one".
  static float x(int pos) { return 10 + 7.f * static_cast<float>(pos); }
  // The middle of a text's line: y(1) = 10 + 7 + 14 = 31.
  static float y(int text) { return 17 + 14.f * static_cast<float>(text); }
  // b 0 is the primary button, 1 the secondary.
  void pointer(Kind k, float px, float py, int b = 0, int clicks = 1, uint8_t mods = 0) {
    SurfaceEvent ev = weft::testing::pointerEvent(k, px, py, b, clicks, mods);
    rt->event(ev);
  }
  void drag(float x0, float y0, float x1, float y1, int clicks = 1, uint8_t mods = 0) {
    pointer(Kind::kPointerMove, x0, y0);
    pointer(Kind::kPointerDown, x0, y0, 0, clicks, mods);
    pointer(Kind::kPointerMove, x1, y1);
    pointer(Kind::kPointerUp, x1, y1, 0, clicks, mods);
    // This frame's layout syncs the selection's parts into each text's editor, which part() and
    // shown() read.
    rt->frameEvent();
  }
  void click(float px, float py, int clicks = 1, uint8_t mods = 0) {
    drag(px, py, px, py, clicks, mods);
  }
  void press(uint16_t k, uint8_t mods = 0) {
    SurfaceEvent ev = weft::testing::keyEvent(Kind::kKeyDown, k, mods);
    rt->event(ev);
    rt->frameEvent();
  }
  const textSelection& sel() const { return rt->editing->selection; }
  std::string selected() const { return scopeSelectedText(*rt); }
  std::string part(int i) const { return rt->stateOf(id[i])->edit->selectedText(); }
  bool shown(int i) const { return textSelectionShown(*rt, rt->stateOf(id[i])); }
};

TEST(TextScope, DraggingAcrossThreeTextsSelectsTheirPartsAndCopiesThem) {
  ScopeWindow w;
  // Anchor at text 0 position 6, caret at text 2 position 5.
  w.drag(w.x(6), w.y(0), w.x(5), w.y(2));
  EXPECT_EQ(w.part(0), "one");
  EXPECT_EQ(w.part(1), "beta two");
  EXPECT_EQ(w.part(2), "gamma");
  // The focus stays on the text the press landed on.
  EXPECT_EQ(w.rt->focused, w.id[0]);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(w.shown(i)) << i;
  w.press(kKeyC, kCtrl);
  EXPECT_EQ(w.host.clipboard, "one\nbeta two\ngamma");
  // Shift extends from the same anchor, also backwards past it.
  w.click(w.x(4), w.y(1), 1, kShift);
  EXPECT_EQ(w.selected(), "one\nbeta");
  // Position 2 lies before the anchor at 6, so the selection is positions 2 to 6 of "alpha one".
  w.click(w.x(2), w.y(0), 1, kShift);
  EXPECT_EQ(w.selected(), "pha ");
  // Another element takes the focus: the selection no longer shows.
  w.click(10, 70);
  EXPECT_NE(w.rt->focused, w.id[0]);
  EXPECT_FALSE(w.shown(0));
  EXPECT_EQ(w.selected(), "pha ");
}

TEST(TextScope, WordAndParagraphUnitsRunAcrossTexts) {
  struct Case {
    const char* name;
    int clicks, fromText, fromPos, toText, toPos;
    const char* want;
  } cases[] = {
      {"word forwards", 2, 0, 7, 2, 8, "one\nbeta two\ngamma three"},
      {"word backwards keeps the pressed word", 2, 2, 2, 1, 6, "two\ngamma"},
      {"paragraph", 3, 1, 3, 0, 2, "alpha one\nbeta two"},
  };
  // Backwards, the range runs from the start of "two" to the end of the pressed "gamma".
  for (const Case& c : cases) {
    ScopeWindow w;
    // A single click comes first, as before a real double or triple click.
    w.click(w.x(c.fromPos), w.y(c.fromText));
    w.drag(w.x(c.fromPos), w.y(c.fromText), w.x(c.toPos), w.y(c.toText), c.clicks);
    EXPECT_EQ(w.selected(), c.want) << c.name;
  }
}

TEST(TextScope, KeysMoveTheCaretAcrossTexts) {
  struct Case {
    const char* name;
    int text, pos;  // where the click puts the caret
    std::vector<std::pair<uint16_t, uint8_t>> keys;
    int caretText, caretPos;
    const char* want;  // the selected text
  } cases[] = {
      {"Left at 0", 1, 0, {{key::kKeyArrowLeft, kShift}}, 0, 9, "\n"},
      {"Right at the end", 0, 9, {{key::kKeyArrowRight, kShift}}, 1, 0, "\n"},
      {"Right inside a text", 1, 5, {{key::kKeyArrowRight, kShift}}, 1, 6, "t"},
      {"Down twice keeps x",
       0,
       2,
       {{key::kKeyArrowDown, kShift}, {key::kKeyArrowDown, kShift}},
       2,
       2,
       "pha one\nbeta two\nga"},
      {"Down past the last text", 2, 3, {{key::kKeyArrowDown, kShift}}, 2, 11, "ma three"},
      {"Up past the first text", 0, 3, {{key::kKeyArrowUp, kShift}}, 0, 0, "alp"},
      {"Up into the previous text", 2, 4, {{key::kKeyArrowUp, kShift}}, 1, 4, " two\ngamm"},
      {"primary+End", 0, 9, {{key::kKeyEnd, kCtrl | kShift}}, 2, 11, "\nbeta two\ngamma three"},
      {"primary+Home", 1, 2, {{key::kKeyHome, kCtrl | kShift}}, 0, 0, "alpha one\nbe"},
      {"without Shift the selection collapses", 0, 9, {{key::kKeyArrowRight, 0}}, 1, 0, ""},
      {"primary+A", 1, 2, {{key::kKeyA, kCtrl}}, 2, 11, "alpha one\nbeta two\ngamma three"},
  };
  // In "Left at 0" the caret moves from text 1 position 0 to text 0 position 9, so both parts are
  // empty and only their joining line feed is selected.
  for (const Case& c : cases) {
    ScopeWindow w;
    w.click(w.x(c.pos), w.y(c.text));
    for (auto [k, mods] : c.keys) w.press(k, mods);
    EXPECT_EQ(w.sel().caret, (textPoint{w.id[c.caretText], c.caretPos})) << c.name;
    EXPECT_EQ(w.selected(), c.want) << c.name;
    w.press(kKeyC, kCtrl);
    EXPECT_EQ(w.host.clipboard, c.want) << c.name;
  }
}

TEST(TextScope, APressBesideTheTextsTakesTheNearestLine) {
  ScopeWindow w;
  // In the box's padding left of the second text, then right of the first.
  w.drag(2, w.y(1), w.x(12), w.y(0) - 3);
  // x = 2 is in the padding left of text 1, so the anchor is its position 0; x(12) = 94 is right
  // of "alpha one", which ends at 73, so the caret is its end.
  EXPECT_EQ(w.sel().anchor, (textPoint{w.id[1], 0}));
  EXPECT_EQ(w.sel().caret, (textPoint{w.id[0], 9}));
  EXPECT_EQ(w.rt->focused, w.id[1]);
  EXPECT_EQ(w.selected(), "\n");
  // Below the box: the end of the last text.
  w.drag(w.x(0), w.y(2), w.x(3), 200);
  // y = 200 is below the box, so the caret goes to the end of "gamma three", position 11.
  EXPECT_EQ(w.selected(), "gamma three");
}

TEST(TextScope, AGrowingTextKeepsTheSelectionAnyOtherChangeOrALeavingTextClearsIt) {
  ScopeWindow w;
  w.click(w.x(1), w.y(1));
  w.press(key::kKeyA, kCtrl);
  w.texts[2] += "!";
  w.rt->frameEvent();
  // The caret stays at position 11, so the added "!" is not selected.
  EXPECT_EQ(w.selected(), "alpha one\nbeta two\ngamma three");
  w.texts[1] = "other";
  w.rt->frameEvent();
  // Replacing "beta two" is not growth at its end, so the selection is cleared and every editor's
  // part emptied.
  EXPECT_EQ(w.sel().scope, 0u);
  EXPECT_EQ(w.selected(), "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.part(i), "") << i;

  w.drag(w.x(2), w.y(0), w.x(2), w.y(1));
  EXPECT_EQ(w.selected(), "pha one\not");
  w.second = false;  // the caret's text leaves
  // Text 1 held the caret, so its removal clears the selection.
  w.rt->frameEvent();
  EXPECT_EQ(w.sel().scope, 0u);
  EXPECT_EQ(w.part(0), "");
}

TEST(TextScope, ASecondaryPressInsideKeepsTheSelectionOutsideCollapsesIt) {
  ScopeWindow w;
  w.drag(w.x(6), w.y(0), w.x(5), w.y(2));
  // Text 1 position 2 lies inside the selection, so it is kept and the menu opens for text 1.
  w.pointer(Kind::kPointerDown, w.x(2), w.y(1), 1);
  w.pointer(Kind::kPointerUp, w.x(2), w.y(1), 1);
  w.rt->frameEvent();
  EXPECT_EQ(w.selected(), "one\nbeta two\ngamma");
  ASSERT_TRUE(w.rt->editing->menu->open);
  EXPECT_EQ(w.rt->editing->menu->id, w.id[1]);
  // The menu's Copy copies the whole selection.
  w.press(key::kKeyArrowDown);
  w.press(key::kKeyEnter);
  w.rt->frameEvent();
  EXPECT_EQ(w.host.clipboard, "one\nbeta two\ngamma");
  // Text 2 position 8 is past the selection's end at 5, so the press collapses it there.
  w.pointer(Kind::kPointerDown, w.x(8), w.y(2), 1);
  w.pointer(Kind::kPointerUp, w.x(8), w.y(2), 1);
  w.rt->frameEvent();
  EXPECT_EQ(w.selected(), "");
  EXPECT_EQ(w.sel().caret, (textPoint{w.id[2], 8}));
}

TEST(TextScope, ACopyHookDecidesWhatTheClipboardGets) {
  ScopeWindow w;
  std::vector<SelectedPiece> seen;
  std::string answer = "custom";
  // seen and answer are captured by reference, so clearing answer later changes what the hook
  // returns.
  w.hook = [&](std::span<const SelectedPiece> pieces) {
    seen.assign(pieces.begin(), pieces.end());
    return ClipboardData{answer};
  };
  w.host.clipboard = "before";
  w.click(w.x(3), w.y(1));
  w.press(kKeyC, kCtrl);  // nothing selected: nothing copied
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(w.host.clipboard, "before");
  w.drag(w.x(6), w.y(0), w.x(5), w.y(2));
  w.press(kKeyC, kCtrl);
  // One piece per text in tree order, each range in its own text's positions: 6 to 9, 0 to 8 and 0
  // to 5.
  ASSERT_EQ(seen.size(), 3u);
  const SelectedPiece want[] = {
      {w.id[0], 6, 9, "one"}, {w.id[1], 0, 8, "beta two"}, {w.id[2], 0, 5, "gamma"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].Text, want[i].Text) << i;
    EXPECT_EQ(seen[i].Start, want[i].Start) << i;
    EXPECT_EQ(seen[i].End, want[i].End) << i;
    EXPECT_EQ(seen[i].Selected, want[i].Selected) << i;
  }
  EXPECT_EQ(w.host.clipboard, "custom");
  // The edit menu's Copy takes the same road; an empty answer leaves the
  // clipboard alone.
  answer.clear();
  w.host.clipboard = "kept";
  seen.clear();
  w.pointer(Kind::kPointerDown, w.x(2), w.y(1), 1);
  w.pointer(Kind::kPointerUp, w.x(2), w.y(1), 1);
  w.rt->frameEvent();
  ASSERT_TRUE(w.rt->editing->menu->open);
  w.press(key::kKeyArrowDown);
  w.press(key::kKeyEnter);
  w.rt->frameEvent();
  // The hook still sees all three pieces, but its empty answer leaves "kept" on the clipboard.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(w.host.clipboard, "kept");
  // Without the hook the parts are joined by line feeds.
  w.hook = nullptr;
  w.press(kKeyC, kCtrl);
  EXPECT_EQ(w.host.clipboard, "one\nbeta two\ngamma");
}

}  // namespace
}  // namespace weft::ui
