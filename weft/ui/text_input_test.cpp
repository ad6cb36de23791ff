// Text inputs in a runtime: events from the window reach the editor, the
// bound string follows, the line scrolls, the host learns the caret, and the
// edit menu opens, navigates and runs its commands.
#include "weft/ui/text_input.h"

#include <gtest/gtest.h>

#include "weft/internal/platform/keys.h"
#include "weft/internal/text/stub_engine.h"
#include "weft/testing/headless_host.h"
#include "weft/testing/surface_events.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {
namespace {

using platform::SurfaceEvent;
using Kind = platform::SurfaceEventKind;
namespace key = platform;
// Control is the primary modifier these tests use for shortcuts.
constexpr uint8_t kCtrl = platform::kModControl;

// A window with one text input at (0, 0), measured by the stub engine: at
// the default size of 14 every character is 7 pixels wide.
struct InputWindow {
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  std::string value;
  // The view reads width, disabled, presentation and options on every pass, so a test changes them
  // between frames.
  float width = 100;
  bool disabled = false;
  MenuPresentation presentation = MenuPresentation::Drawn;
  int changes = 0;
  uint64_t id = 0;
  std::function<void(Element)> options;  // modifiers of this pass
  std::unique_ptr<engine> rt;

  // Each pass refreshes id and counts a pass where the input reports a change; the Box below the
  // input gives clicks a target away from it.
  InputWindow() {
    host.text = &measurer;
    rt = std::make_unique<engine>(
        [this](Context& c) {
          c.SetMenuPresentation(presentation);
          Column(c).AlignItems(Align::Start).Children([&] {
            Element e = TextInputBase(c, &value).Size(width, 24).Disabled(disabled);
            if (options) options(e);
            id = e.id();
            if (e.Changed()) ++changes;
            Box(c).Size(100, 100);  // something else to click
          });
        },
        &host);
  }
  void frame() { rt->frameEvent(); }
  bool send(SurfaceEvent ev) { return rt->event(ev); }
  void pointer(Kind k, float x, float y, int button = 0, int clicks = 1) {
    send(weft::testing::pointerEvent(k, x, y, button, clicks));
  }
  void click(float x, float y, int button = 0, int clicks = 1) {
    pointer(Kind::kPointerMove, x, y);
    pointer(Kind::kPointerDown, x, y, button, clicks);
    pointer(Kind::kPointerUp, x, y, button, clicks);
    frame();
  }
  void press(uint16_t k, uint8_t mods = 0) {
    SurfaceEvent ev;
    ev.Kind = Kind::kKeyDown;
    ev.Key = k;
    ev.Mods = mods;
    send(ev);
    ev.Kind = Kind::kKeyUp;
    send(ev);
  }
  void textEvent(Kind k, std::string t, int caret = 0) {
    SurfaceEvent ev;
    ev.Kind = k;
    ev.Text = std::move(t);
    ev.Caret = caret;
    send(ev);
  }
  void type(std::string t) { textEvent(Kind::kTextInsert, std::move(t)); }
  // Expects an upper-case letter and consecutive letter key codes; e.g. 'V' gives kKeyA + 21.
  void ctrl(char letter) { press(static_cast<uint16_t>(key::kKeyA + (letter - 'A')), kCtrl); }
  // Valid only after a frame has built the input and given its state an editor.
  editor& ed() { return *rt->stateOf(id)->edit; }
  std::vector<bool> enabled() {
    std::vector<bool> out;
    for (const menuItem& it : menu().items) out.push_back(it.enabled);
    return out;
  }
  editMenu& menu() { return *rt->editing->menu; }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    // Separators show as "-" so a whole menu compares as one list.
    for (const menuItem& it : menu().items) out.push_back(it.separator() ? "-" : it.label);
    return out;
  }
};

// At 7 pixels a character, x = 3 is nearer position 0 than 1, so the caret starts before "a".
TEST(TextInput, TypingFromTheWindowUpdatesTheBoundString) {
  InputWindow w;
  w.value = "ab";
  w.frame();
  w.click(3, 12);  // focus; the caret goes before "a"
  EXPECT_EQ(w.rt->focused, w.id);
  w.textEvent(Kind::kTextInsert, "x");
  w.textEvent(Kind::kTextInsert, "y");
  w.press(key::kKeyEnd);
  w.textEvent(Kind::kTextInsert, "!");
  w.frame();
  EXPECT_EQ(w.value, "xyab!");
  // All three inserts and the End key land before one frame, so only one pass reports a change.
  EXPECT_EQ(w.changes, 1);
  // The program changes the string: the editor follows, caret at the end.
  w.value = "new";
  w.frame();
  EXPECT_EQ(w.ed().text(), "new");
  EXPECT_EQ(w.ed().caret(), 3);
  // A change made by the program is not counted as a change by the input.
  EXPECT_EQ(w.changes, 1);
}

TEST(TextInput, CompositionShowsUntilCommittedAndTheHostKnowsTheCaret) {
  InputWindow w;
  w.value = "ab";
  w.frame();
  // y = 50 is below the 24-pixel input, on the Box.
  w.click(100, 50);  // not on the input
  EXPECT_FALSE(w.host.textInput.Active);
  w.click(95, 12);  // focus; the caret goes to the end
  ASSERT_TRUE(w.host.textInput.Active);
  EXPECT_TRUE(w.host.textInput.AcceptsIME);
  // The caret after "ab" is at 2 × 7 = 14.
  EXPECT_FLOAT_EQ(w.host.textInput.X, 14);
  w.textEvent(Kind::kComposition, "ni", 2);
  w.frame();
  // A composition shows in the editor but stays out of the bound string until it is committed.
  EXPECT_EQ(w.value, "ab");
  EXPECT_EQ(w.ed().displayRunes(), U"abni");
  // The caret inside the composition is 2 runes further: 14 + 2 × 7 = 28.
  EXPECT_FLOAT_EQ(w.host.textInput.X, 28);  // the caret inside the composition
  w.textEvent(Kind::kComposition, "\xE4\xBD\xA0", 1);
  w.textEvent(Kind::kTextInsert, "\xE4\xBD\xA0");
  w.frame();
  EXPECT_EQ(w.value, "ab\xE4\xBD\xA0");
  EXPECT_TRUE(w.ed().composition().empty());
  EXPECT_EQ(w.host.textInput.Text, w.value);  // for the input method's reconversion
  // Cancelled: an empty composition.
  w.textEvent(Kind::kComposition, "hao", 3);
  w.textEvent(Kind::kComposition, "", 0);
  w.frame();
  EXPECT_EQ(w.value, "ab\xE4\xBD\xA0");
  EXPECT_EQ(w.ed().displayRunes(), U"ab\u4F60");
  // Losing the focus discards a composition and deactivates the input.
  w.textEvent(Kind::kComposition, "x", 1);
  w.frame();
  w.click(50, 50);
  EXPECT_TRUE(w.ed().composition().empty());
  EXPECT_FALSE(w.host.textInput.Active);
  EXPECT_EQ(w.value, "ab\xE4\xBD\xA0");
}

TEST(TextInput, ANarrowFieldScrollsToKeepTheCaretVisible) {
  InputWindow w;
  w.width = 50;
  w.value = std::string(40, 'm');  // 280 pixels
  w.frame();
  w.click(10, 12);
  w.press(key::kKeyEnd);
  w.frame();
  const editLine& l = w.ed().line;
  const float caret = l.caretX(40) - l.scrollX;
  EXPECT_GE(caret, 0);
  EXPECT_LE(caret, l.contentW - 1);
  // 40 × 7 = 280 pixels of text in a 50-pixel field: scrolling by 231 leaves the caret at 49, one
  // pixel inside the right edge.
  EXPECT_FLOAT_EQ(l.scrollX, 280 - 50 + 1);
  w.press(key::kKeyHome);
  w.frame();
  EXPECT_FLOAT_EQ(w.ed().line.scrollX, 0);
  w.press(key::kKeyEnd);
  w.frame();
  w.click(50, 60);  // the focus leaves: the start shows
  EXPECT_FLOAT_EQ(w.ed().line.scrollX, 0);
}

TEST(TextInput, ClicksPlaceTheCaretAndSelectWordsAndTheWholeText) {
  InputWindow w;
  w.width = 200;
  w.value = "hello big world";
  w.frame();
  // "hello " ends at 42 and "b" at 49, so x = 45 is nearer 42, which is position 6.
  w.click(45, 12);  // between "hello " (42) and "b": nearest boundary 6
  EXPECT_EQ(w.ed().caret(), 6);
  w.click(50, 12, 0, 2);  // in "big"
  EXPECT_EQ(w.ed().selStart(), 6);
  EXPECT_EQ(w.ed().selEnd(), 9);
  w.click(50, 12, 0, 3);
  EXPECT_EQ(w.ed().selStart(), 0);
  EXPECT_EQ(w.ed().selEnd(), 15);
  // Dragging by characters.
  w.pointer(Kind::kPointerMove, 2, 12);
  w.pointer(Kind::kPointerDown, 2, 12);
  // x = 33 lies between 28 and 35 and is nearer 35, so the caret lands at 5.
  w.pointer(Kind::kPointerMove, 33, 12);
  w.pointer(Kind::kPointerUp, 33, 12);
  w.frame();
  EXPECT_EQ(w.ed().anchor(), 0);
  EXPECT_EQ(w.ed().caret(), 5);
}

TEST(TextInput, AHandleFocusesAndSelectsEverything) {
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  host.text = &measurer;
  std::string value = "C:\\Lumio";
  Handle handle;
  uint64_t id = 0;
  engine rt([&](Context& c) { id = TextInputBase(c, &value).Bind(&handle).id(); }, &host);
  rt.frameEvent();
  // Focus and SelectAll only queue requests; the frames that follow apply them.
  handle.Focus();
  handle.SelectAll();
  rt.frameEvent();
  rt.frameEvent();
  EXPECT_EQ(rt.focused, id);
  EXPECT_EQ(rt.stateOf(id)->edit->selectedText(), value);
}

// The inserted "x" is queued for the next build; that build sees the input disabled and drops it,
// so re-enabling has nothing to apply.
TEST(TextInput, ADisabledInputDropsPendingKeys) {
  InputWindow w;
  w.value = "keep";
  w.frame();
  w.click(50, 12);
  w.textEvent(Kind::kTextInsert, "x");
  w.disabled = true;
  w.frame();
  w.disabled = false;
  w.frame();
  EXPECT_EQ(w.value, "keep");
}

TEST(TextInput, SecondaryClickOpensTheMenuWithItsItems) {
  InputWindow w;
  w.value = "hello";
  w.frame();
  w.click(95, 12);  // focus, caret at the end
  // Button 1 is the secondary button; x = 10 is nearer position 1 than 2.
  w.click(10, 12, 1);
  ASSERT_TRUE(w.menu().open);
  EXPECT_EQ(w.labels(), (std::vector<std::string>{"Undo", "-", "Cut", "Copy", "Paste", "Delete",
                                                  "-", "Select All"}));
  // Outside the (empty) selection: the caret moved; nothing is selected.
  EXPECT_EQ(w.ed().caret(), 1);
  std::vector<bool> enabled;
  for (const menuItem& it : w.menu().items) enabled.push_back(it.enabled);
  // With no selection and nothing to undo, only Paste and Select All are enabled.
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, true, false, false, true}));
  // The panel sits at the request point and takes the focus.
  const state* panel = w.rt->stateOf(w.menu().panel);
  ASSERT_NE(panel, nullptr);
  EXPECT_FLOAT_EQ(panel->x, 10);
  EXPECT_FLOAT_EQ(panel->y, 12);
  EXPECT_EQ(w.rt->focused, w.menu().panel);
  // The drawn menu appears in what the host was last given to present.
  EXPECT_NE(w.host.presents.back().find("Select All"), nullptr);
  // Escape closes it; the input has the focus again.
  w.press(key::kKeyEscape);
  w.frame();
  EXPECT_FALSE(w.menu().open);
  EXPECT_EQ(w.rt->focused, w.id);
  EXPECT_EQ(w.host.presents.back().find("Select All"), nullptr);
  // Escape is taken by the menu and not passed on to the host.
  EXPECT_EQ(w.host.escapes, 0);
}

TEST(TextInput, MenuKeysMoveTheHighlightAndEnterRunsTheCommand) {
  InputWindow w;
  w.value = "hello";
  w.frame();
  w.click(95, 12);
  w.press(key::kKeyContextMenu);
  w.frame();
  ASSERT_TRUE(w.menu().open);
  // The highlight starts on the first item even though it is disabled.
  EXPECT_EQ(w.menu().hi, 0);  // Undo, though it is disabled
  w.press(key::kKeyArrowDown);
  EXPECT_EQ(w.menu().hi, 2);  // Cut: the separator is skipped
  w.press(key::kKeyArrowDown);
  w.press(key::kKeyArrowDown);
  EXPECT_EQ(w.menu().hi, 4);  // Paste
  w.press(key::kKeyHome);
  // Home goes to the first item, and Up from there wraps to the last.
  w.press(key::kKeyArrowUp);
  EXPECT_EQ(w.menu().hi, 7);  // wrapped to Select All
  w.press(key::kKeyEnter);
  w.frame();
  w.frame();
  EXPECT_FALSE(w.menu().open);
  EXPECT_EQ(w.ed().selStart(), 0);
  EXPECT_EQ(w.ed().selEnd(), 5);
  EXPECT_EQ(w.rt->focused, w.id);
}

TEST(TextInput, CutFromTheMenuKeepsAClickedSelection) {
  InputWindow w;
  w.value = "hello world";
  w.width = 200;
  w.frame();
  w.click(20, 12);
  w.click(20, 12, 0, 2);  // selects "hello"
  // x = 15 is inside "hello" (0..35), so the secondary click keeps the selection.
  w.click(15, 12, 1);     // inside the selection: it stays
  ASSERT_TRUE(w.menu().open);
  EXPECT_EQ(w.ed().selEnd() - w.ed().selStart(), 5);
  // Click "Cut" (item 2) after moving onto it.
  const state* cut = w.rt->stateOf(w.menu().itemIds[2]);
  ASSERT_NE(cut, nullptr);
  w.click(cut->x + 5, cut->y + cut->h / 2);
  w.frame();
  EXPECT_FALSE(w.menu().open);
  EXPECT_EQ(w.host.clipboard, "hello");
  EXPECT_EQ(w.value, " world");
}

TEST(TextInput, APressOutsideClosesTheMenuAndActsOnWhatWasClicked) {
  InputWindow w;
  w.value = "hello";
  w.frame();
  w.click(10, 12, 1);
  ASSERT_TRUE(w.menu().open);
  // The press outside is not swallowed by closing the menu: it reaches what is under it, and the
  // input is not given the focus back.
  w.click(400, 50);
  EXPECT_FALSE(w.menu().open);
  EXPECT_NE(w.rt->focused, w.id);
}

TEST(TextInput, TheMenuNearTheRightEdgeOpensToTheLeft) {
  InputWindow w;
  w.width = 795;
  w.value = "hello";
  w.frame();
  w.click(790, 12, 1);
  ASSERT_TRUE(w.menu().open);
  const state* panel = w.rt->stateOf(w.menu().panel);
  ASSERT_NE(panel, nullptr);
  // The panel's right edge lands on the request point instead of its left edge.
  EXPECT_FLOAT_EQ(panel->x + panel->w, 790);
}

TEST(TextInput, TheNativePresentationShowsTheSameItemsInTheWindowsMenu) {
  InputWindow w;
  w.presentation = MenuPresentation::Native;
  w.value = "hello";
  w.frame();
  w.click(95, 12);
  // Ctrl+A selects everything, so Cut is enabled in the native menu.
  w.press(key::kKeyA + 0, platform::kModControl);
  w.frame();
  w.click(10, 12, 1);
  EXPECT_FALSE(w.menu().open);
  ASSERT_EQ(w.host.popupItems.size(), 8u);
  EXPECT_EQ(w.host.popupItems[2].Label, "Cut");
  EXPECT_TRUE(w.host.popupItems[2].Enabled);
  EXPECT_TRUE(w.host.popupItems[1].Separator);
  EXPECT_FLOAT_EQ(w.host.popupX, 10);
  ASSERT_TRUE(w.host.popupDone);
  // popupDone counts from 1, with 0 for no choice, so 3 picks item 2, Cut.
  w.host.popupDone(3);  // Cut
  w.frame();
  EXPECT_EQ(w.host.clipboard, "hello");
  EXPECT_EQ(w.value, "");
  w.host.popupDone(0);  // nothing chosen
  w.frame();
  EXPECT_EQ(w.value, "");
}

TEST(TextInput, MenuLabelsFollowTheWindowsLanguage) {
  InputWindow w;
  w.host.language = "zh-Hans";
  w.value = "hello";
  w.frame();
  w.click(10, 12, 1);
  // Separators stay the same; only the labels change with the host's language.
  EXPECT_EQ(w.labels(), (std::vector<std::string>{
                            "\xE6\x92\xA4\xE9\x94\x80", "-", "\xE5\x89\xAA\xE5\x88\x87",
                            "\xE5\xA4\x8D\xE5\x88\xB6", "\xE7\xB2\x98\xE8\xB4\xB4",
                            "\xE5\x88\xA0\xE9\x99\xA4", "-", "\xE5\x85\xA8\xE9\x80\x89"}));
}

TEST(TextInput, AReadOnlyInputSelectsAndCopiesButTakesNoEdits) {
  InputWindow w;
  w.value = "fixed";
  w.options = [](Element e) { e.ReadOnly(); };
  w.frame();
  w.click(95, 12);
  // Focused, with a caret, but the input method is not offered.
  EXPECT_TRUE(w.host.textInput.Active);
  // A read-only input still has a caret for the host but offers no input method.
  EXPECT_FALSE(w.host.textInput.AcceptsIME);
  w.host.clipboard = "pasted";
  w.type("x");
  w.press(key::kKeyBackspace);
  w.ctrl('V');
  w.ctrl('A');
  w.ctrl('X');
  w.textEvent(Kind::kComposition, "ni", 2);
  w.frame();
  EXPECT_EQ(w.value, "fixed");
  EXPECT_EQ(w.changes, 0);
  // Select All worked, but the cut was refused, so the clipboard is unchanged.
  EXPECT_EQ(w.host.clipboard, "pasted");  // cut refused
  w.ctrl('C');
  w.frame();
  EXPECT_EQ(w.host.clipboard, "fixed");
  w.click(10, 12, 1);
  ASSERT_TRUE(w.menu().open);
  EXPECT_EQ(w.labels(), (std::vector<std::string>{"Copy", "-", "Select All"}));
  w.press(key::kKeyEscape);
  // The option holds for the passes that set it.
  w.options = nullptr;
  w.frame();
  w.press(key::kKeyEnd);
  w.type("!");
  w.frame();
  EXPECT_EQ(w.value, "fixed!");
}

TEST(TextInput, APasswordInputMasksItsTextRefusesCopyAndCutAndTakesPastes) {
  InputWindow w;
  w.value = "secret";
  w.options = [](Element e) { e.Password(); };
  w.frame();
  EXPECT_EQ(w.ed().line.runes, 6);
  // Only what is shown is masked; the bound string keeps the real characters.
  EXPECT_EQ(w.ed().displayRunes(), std::u32string(6, U'\u2022'));
  w.click(95, 12);
  w.host.clipboard = "kept";
  w.ctrl('A');
  w.ctrl('C');
  w.ctrl('X');
  w.frame();
  EXPECT_EQ(w.host.clipboard, "kept");
  EXPECT_EQ(w.value, "secret");
  w.click(10, 12, 1);  // inside the selection: it stays
  ASSERT_TRUE(w.menu().open);
  EXPECT_EQ(w.enabled(), (std::vector<bool>{false, false, false, false, true, true, false, true}));
  w.press(key::kKeyEscape);
  w.frame();
  // A pasted two-line text with a NUL replaces the selection on one line.
  w.host.clipboard = std::string("new\r\npass\0word", 14);
  w.ctrl('V');
  w.frame();
  EXPECT_EQ(w.value, "new password");
  EXPECT_EQ(w.ed().line.runes, 12);
}

TEST(TextInput, MaxLengthCutsTypedPastedAndComposedText) {
  struct Case {
    const char* name;
    int max;
    std::string start, pasted, want;
  } cases[] = {
      {"100 kB", 5, "ab", std::string(100 * 1024, 'x'), "abxxx"},
      {"NUL and line breaks", 4, "", std::string("a\0b\r\ncd", 7), "ab c"},
      {"a pair of UTF-16 units does not split", 3, "", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       "\xF0\x9F\x98\x80z"},
      {"unpaired surrogates", 2, "", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    InputWindow w;
    w.width = 300;
    w.value = c.start;
    const int max = c.max;
    w.options = [max](Element e) { e.MaxLength(max); };
    w.frame();
    w.click(295, 12);
    w.host.clipboard = c.pasted;
    w.ctrl('V');
    w.type("z");
    w.frame();
    EXPECT_EQ(w.value, c.want) << c.name;
    // The field stays usable.
    w.press(key::kKeyBackspace);
    w.type("q");
    w.frame();
    EXPECT_LE(w.ed().utf16Length(), c.max) << c.name;
    EXPECT_EQ(w.ed().selEnd(), w.ed().length()) << c.name;
  }
  // Typing and composing stop at the limit too.
  InputWindow w;
  w.value = "abc";
  w.options = [](Element e) { e.MaxLength(4); };
  w.frame();
  w.click(95, 12);
  w.textEvent(Kind::kComposition, "xyz", 3);
  w.frame();
  // Only one unit of the three-rune composition fits, and its caret is clamped from 3 to 1.
  EXPECT_EQ(w.ed().displayRunes(), U"abcx");
  EXPECT_EQ(w.ed().compositionCaret(), 1);
  w.textEvent(Kind::kComposition, "", 0);
  w.type("1");
  w.type("2");
  w.frame();
  EXPECT_EQ(w.value, "abc1");
}

TEST(TextInput, HooksSeePastesAndKeysFirst) {
  InputWindow w;
  w.value = "ab";
  std::vector<std::string> pastes;
  std::vector<uint16_t> keys;
  w.options = [&](Element e) {
    // Returning true takes the paste, so "taken" is never inserted.
    e.PasteHook([&](std::string_view t) {
       pastes.emplace_back(t);
       return t == "taken";
     }).KeyHook([&](const KeyPress& k) {
      keys.push_back(k.Key);
      return k.Key == key::kKeyBackspace;
    });
  };
  w.frame();
  w.click(95, 12);
  w.host.clipboard = "taken";
  w.ctrl('V');
  w.press(key::kKeyBackspace);
  w.frame();
  EXPECT_EQ(w.value, "ab");
  w.host.clipboard = "given";
  w.ctrl('V');
  w.press(key::kKeyArrowLeft);
  w.frame();
  EXPECT_EQ(w.value, "abgiven");
  // "abgiven" ends at 7; the Left key, passed on by the hook, moves the caret to 6.
  EXPECT_EQ(w.ed().caret(), 6);
  EXPECT_EQ(pastes, (std::vector<std::string>{"taken", "given"}));
  EXPECT_EQ(keys, (std::vector<uint16_t>{
                      static_cast<uint16_t>(key::kKeyA + ('V' - 'A')), key::kKeyBackspace,
                      static_cast<uint16_t>(key::kKeyA + ('V' - 'A')), key::kKeyArrowLeft}));
}

}  // namespace
}  // namespace weft::ui
