/*
 * Drives the editor the way the runtime does: each case's steps become queued key, insert or
 * command events, one apply call runs per step at that step's time, and the resulting text and
 * selection are checked. A parameterised table covers grapheme, word and line moves, selections
 * and undo grouping. Separate tests cover clipboard commands, paste cleaning, maxLength, read-only
 * and password rules, composition, scrolling and word segmentation. Every test builds its own
 * editor and in-memory clipboard, so no state carries from one case to the next.
 */
#include "weft/ui/editor.h"

#include <gtest/gtest.h>

#include "weft/internal/platform/keys.h"
#include "weft/internal/platform/surface_event.h"

namespace weft::ui {
namespace {

namespace key = platform;
using platform::kModControl;
using platform::kModShift;

// Assumes the platform's letter key codes run contiguously from kKeyA, so 'C' maps to kKeyA + 2;
// only uppercase ASCII letters are meaningful here.
constexpr uint16_t letter(char c) { return static_cast<uint16_t>(key::kKeyA + (c - 'A')); }

// Stands in for the system clipboard: write replaces the whole stored string and read hands it
// back, so tests can seed it or inspect what a command wrote.
struct memoryClipboard final : editClipboard {
  std::string text;
  std::string read() override { return text; }
  void write(std::string_view t) override { text = std::string(t); }
};

// One step of a case: a key, typed text (one character at a time, as
// typing arrives) or a command, at a time in milliseconds.
struct step {
  // Key sends one key event, Type sends one Insert per character, and Command sends a named
  // command.
  enum Kind { Key, Type, Command } kind;
  uint16_t k = 0;
  uint8_t mods = 0;
  std::string text;
  // Offset added to a base of one second when the step is applied, so undo coalescing can be timed
  // against kCoalesce.
  int ms = 0;
};
step press(uint16_t k, uint8_t mods = 0, int ms = 0) { return {step::Key, k, mods, {}, ms}; }
step type(std::string t, int ms = 0) { return {step::Type, 0, 0, std::move(t), ms}; }
step run(std::string c, int ms = 0) { return {step::Command, 0, 0, std::move(c), ms}; }

struct editCase {
  const char* name;
  std::string text;
  int anchor, caret;
  std::vector<step> steps;
  std::string want;
  int wantAnchor, wantCaret;
};

// All events of one step are queued before a single apply, so a multi-character Type step shares
// one timestamp; a step's ms value must grow where a case relies on timing.
void play(editor& ed, memoryClipboard& clip, const std::vector<step>& steps) {
  for (const step& s : steps) {
    editEvent e;
    switch (s.kind) {
      case step::Key:
        e.kind = editEvent::Kind::Key;
        e.key = s.k;
        e.mods = s.mods;
        ed.queue(e);
        break;
      case step::Type:
        // Splits the UTF-8 text at code point boundaries: bytes whose top two bits are 10 are
        // continuation bytes and stay with the lead byte, so each Insert carries exactly one
        // character.
        for (size_t i = 0; i < s.text.size();) {
          size_t j = i + 1;
          while (j < s.text.size() && (static_cast<unsigned char>(s.text[j]) & 0xC0) == 0x80) ++j;
          e.kind = editEvent::Kind::Insert;
          e.text = s.text.substr(i, j - i);
          ed.queue(e);
          i = j;
        }
        break;
      case step::Command:
        e.kind = editEvent::Kind::Command;
        e.text = s.text;
        ed.queue(e);
        break;
    }
    // The base of one second keeps every event time above zero, which matters if the editor's
    // last-edit time starts at zero.
    ed.apply(clip, Second + s.ms * Millisecond);
  }
}

class EditTable : public ::testing::TestWithParam<editCase> {};

TEST_P(EditTable, GivesTheExpectedTextAndSelection) {
  const editCase& c = GetParam();
  editor ed;
  memoryClipboard clip;
  // setText moves the caret to the end, so select must follow it to establish the case's starting
  // selection.
  ed.setText(c.text);
  ed.select(c.anchor, c.caret);
  play(ed, clip, c.steps);
  EXPECT_EQ(ed.text(), c.want);
  EXPECT_EQ(ed.anchor(), c.wantAnchor);
  EXPECT_EQ(ed.caret(), c.wantCaret);
}

const char* const kFamily =
    "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const char* const kFlag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D E

// The name generator uses each case's name, so names must be unique and made of letters and digits
// only, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Moves, EditTable,
    ::testing::Values(
        // Characters and grapheme clusters.
        editCase{"BackspaceDeletesACombiningMarkAlone",
                 "e\xCC\x81",
                 2,
                 2,
                 {press(key::kKeyBackspace)},
                 "e",
                 1,
                 1},
        editCase{"BackspaceDeletesAZwjEmojiWhole",
                 std::string("a") + kFamily,
                 6,
                 6,
                 {press(key::kKeyBackspace)},
                 "a",
                 1,
                 1},
        editCase{"DeleteRemovesAFlagWhole",
                 std::string(kFlag) + "x",
                 0,
                 0,
                 {press(key::kKeyDelete)},
                 "x",
                 0,
                 0},
        editCase{"RightStepsOverAFlag",
                 std::string(kFlag) + "x",
                 0,
                 0,
                 {press(key::kKeyArrowRight)},
                 std::string(kFlag) + "x",
                 2,
                 2},
        editCase{"LeftStepsOverABaseWithItsMark",
                 "ae\xCC\x81",
                 3,
                 3,
                 {press(key::kKeyArrowLeft)},
                 "ae\xCC\x81",
                 1,
                 1},
        // Words.
        editCase{"WordBackspaceDeletesToTheWordStart",
                 "hello world",
                 11,
                 11,
                 {press(key::kKeyBackspace, kModControl)},
                 "hello ",
                 6,
                 6},
        editCase{"WordDeleteDeletesToTheWordEnd",
                 "hello world",
                 0,
                 0,
                 {press(key::kKeyDelete, kModControl)},
                 " world",
                 0,
                 0},
        editCase{"WordLeftAndRight",
                 "hello world",
                 11,
                 11,
                 {press(key::kKeyArrowLeft, kModControl), press(key::kKeyArrowLeft, kModControl),
                  press(key::kKeyArrowRight, kModControl)},
                 "hello world",
                 5,
                 5},
        // Lines (a single line: Home, End, Up and Down go to the ends).
        editCase{"HomeThenShiftEndSelectsEverything",
                 "hello",
                 2,
                 2,
                 {press(key::kKeyHome), press(key::kKeyEnd, kModShift)},
                 "hello",
                 0,
                 5},
        editCase{"UpAndDownGoToTheEnds",
                 "hello",
                 2,
                 2,
                 {press(key::kKeyArrowUp), press(key::kKeyArrowDown, kModShift)},
                 "hello",
                 0,
                 5},
        // Selections.
        editCase{"ShiftLeftExtends",
                 "hello",
                 5,
                 5,
                 {press(key::kKeyArrowLeft, kModShift), press(key::kKeyArrowLeft, kModShift)},
                 "hello",
                 5,
                 3},
        editCase{"LeftCollapsesASelectionToItsStart",
                 "hello",
                 1,
                 4,
                 {press(key::kKeyArrowLeft)},
                 "hello",
                 1,
                 1},
        editCase{"RightCollapsesASelectionToItsEnd",
                 "hello",
                 4,
                 1,
                 {press(key::kKeyArrowRight)},
                 "hello",
                 4,
                 4},
        editCase{"TypingReplacesTheSelection", "hello world", 6, 11, {type("X")}, "hello X", 7, 7},
        editCase{"BackspaceDeletesTheSelection",
                 "hello world",
                 5,
                 11,
                 {press(key::kKeyBackspace)},
                 "hello",
                 5,
                 5},
        editCase{
            "PrimaryASelectsAll", "hello", 2, 2, {press(letter('A'), kModControl)}, "hello", 0, 5},
        // Undo groups.
        editCase{"QuickTypingIsOneUndoStep",
                 "",
                 0,
                 0,
                 {type("a", 0), type("b", 100), type("c", 200), press(letter('Z'), kModControl)},
                 "",
                 0,
                 0},
        editCase{"APauseStartsANewUndoStep",
                 "",
                 0,
                 0,
                 {type("a", 0), type("b", 1500), press(letter('Z'), kModControl, 1600)},
                 "a",
                 1,
                 1},
        editCase{
            "ADeleteIsAStepOfItsOwn",
            "",
            0,
            0,
            {type("ab", 0), press(key::kKeyBackspace, 0, 10), press(letter('Z'), kModControl, 20)},
            "ab",
            2,
            2},
        editCase{"TypingElsewhereStartsANewStep",
                 "xy",
                 0,
                 0,
                 {type("a", 0), press(key::kKeyEnd, 0, 10), type("b", 20),
                  press(letter('Z'), kModControl, 30)},
                 "axy",
                 3,
                 3},
        editCase{"UndoRestoresTheSelection",
                 "hello world",
                 6,
                 11,
                 {type("X"), press(letter('Z'), kModControl)},
                 "hello world",
                 6,
                 11},
        editCase{"RedoAfterUndo",
                 "",
                 0,
                 0,
                 {type("ab"), press(letter('Z'), kModControl), press(letter('Y'), kModControl)},
                 "ab",
                 2,
                 2},
        editCase{"ShiftPrimaryZRedoes",
                 "",
                 0,
                 0,
                 {type("ab"), run("undo"), press(letter('Z'), kModControl | kModShift)},
                 "ab",
                 2,
                 2},
        editCase{"ANewEditClearsRedo",
                 "",
                 0,
                 0,
                 {type("a"), run("undo"), type("b", 10), run("redo", 20)},
                 "b",
                 1,
                 1}),
    [](const ::testing::TestParamInfo<editCase>& i) { return std::string(i.param.name); });

// The clipboard persists across the play calls, so each step sees what the previous copy or cut
// wrote.
TEST(Editor, ClipboardCommands) {
  editor ed;
  memoryClipboard clip;
  ed.setText("hello world");
  ed.select(0, 5);
  play(ed, clip, {press(letter('C'), kModControl)});
  EXPECT_EQ(clip.text, "hello");
  ed.select(5, 11);
  // Cutting [5, 11) removes " world" and leaves "hello"; pasting at 0 then puts it in front,
  // giving " worldhello", with the caret after the pasted text and no selection, which is what the
  // later copy and cut see.
  play(ed, clip, {press(letter('X'), kModControl)});
  EXPECT_EQ(clip.text, " world");
  EXPECT_EQ(ed.text(), "hello");
  ed.select(0, 0);
  play(ed, clip, {press(letter('V'), kModControl)});
  EXPECT_EQ(ed.text(), " worldhello");
  // Copy with nothing selected leaves the clipboard alone.
  clip.text = "kept";
  // Both commands run with an empty selection, so neither writes to the clipboard and cut removes
  // nothing.
  play(ed, clip, {run("copy"), run("cut")});
  EXPECT_EQ(clip.text, "kept");
}

// Line breaks of any style become one space, a NUL byte is dropped, and each invalid byte becomes
// its own U+FFFD (encoded EF BF BD).
TEST(Editor, PastedTextIsMadeSafeForASingleLine) {
  struct pasteCase {
    std::string in, want;
  } cases[] = {
      {"one\r\ntwo", "one two"},
      {"a\rb\nc", "a b c"},
      {std::string("a\0b", 3), "ab"},
      // A lone surrogate encoded as UTF-8: each byte is invalid.
      {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {"\xFF", "\xEF\xBF\xBD"},
  };
  for (const pasteCase& c : cases) {
    editor ed;
    memoryClipboard clip;
    clip.text = c.in;
    play(ed, clip, {run("paste")});
    EXPECT_EQ(ed.text(), c.want) << c.in;
    // The field stays usable.
    play(ed, clip, {type("!"), press(key::kKeyBackspace)});
    EXPECT_EQ(ed.text(), c.want);
  }
}

// 102400 characters are pasted, typing "y" makes 102401, Home and Delete remove the first
// character back to 102400 with the caret at 0; two undos reverse the delete (102401) and then the
// typed "y" (102400), leaving the paste in place.
TEST(Editor, LargePasteStaysUsable) {
  editor ed;
  memoryClipboard clip;
  clip.text.assign(100 * 1024, 'x');
  play(ed, clip, {run("paste"), type("y"), press(key::kKeyHome), press(key::kKeyDelete)});
  EXPECT_EQ(ed.length(), 100 * 1024);
  EXPECT_EQ(ed.caret(), 0);
  play(ed, clip, {run("undo"), run("undo")});
  EXPECT_EQ(ed.length(), 100 * 1024);
}

// maxLength counts UTF-16 units, so a character outside the Basic Multilingual Plane costs two.
TEST(Editor, MaxLengthCutsInsertedTextInUtf16Units) {
  editor ed;
  memoryClipboard clip;
  ed.setText("ab");
  ed.maxLength = 5;
  // "😀" takes two units: "ab" + "c😀" fills five, "d" does not fit.
  EXPECT_TRUE(
      ed.insertText("c\xF0\x9F\x98\x80"
                    "d",
                    Second));
  EXPECT_EQ(ed.text(), "abc\xF0\x9F\x98\x80");
  EXPECT_EQ(ed.utf16Length(), 5);
  // With all five units used, nothing fits, so the insert changes nothing and reports false.
  EXPECT_FALSE(ed.insertText("e", Second));
}

TEST(Editor, ReadOnlyAllowsOnlyCopyAndSelectAll) {
  editor ed;
  memoryClipboard clip;
  ed.setText("fixed");
  ed.readOnly = true;
  // Typing, Backspace, paste, cut and Delete must all be ignored; only selectAll and copy act, so
  // the clipboard receives the whole text and the selection ends at 5.
  play(ed, clip,
       {type("x"), press(key::kKeyBackspace), run("paste"), run("selectAll"), run("copy"),
        run("cut"), press(key::kKeyDelete)});
  EXPECT_EQ(ed.text(), "fixed");
  EXPECT_EQ(clip.text, "fixed");
  EXPECT_EQ(ed.selEnd(), 5);
}

TEST(Editor, PasswordsAreNotCopied) {
  editor ed;
  memoryClipboard clip;
  ed.setText("secret");
  ed.password = true;
  // Copy and cut must not write the password, and cut must not remove it either; the display shows
  // one bullet per character.
  play(ed, clip, {run("selectAll"), run("copy"), run("cut")});
  EXPECT_EQ(clip.text, "");
  EXPECT_EQ(ed.text(), "secret");
  EXPECT_EQ(ed.displayRunes(), std::u32string(6, U'\u2022'));
}

TEST(Editor, APasswordIsOneWord) {
  // Selecting or moving by words must not show where a password's spaces
  // are: the whole password is the word.
  struct Case {
    const char* name;
    std::vector<step> steps;
    std::string want;
    int wantAnchor, wantCaret;
  };
  // Every case starts with the caret at 5, the end of "ab cd", so a single word move or deletion
  // reaches the other end of the whole text.
  const std::vector<Case> cases = {
      {"word left", {press(key::kKeyArrowLeft, kModControl)}, "ab cd", 0, 0},
      {"word right from the start",
       {press(key::kKeyHome), press(key::kKeyArrowRight, kModControl)},
       "ab cd",
       5,
       5},
      {"select a word left", {press(key::kKeyArrowLeft, kModControl | kModShift)}, "ab cd", 5, 0},
      {"delete a word back", {press(key::kKeyBackspace, kModControl)}, "", 0, 0},
      {"delete a word ahead",
       {press(key::kKeyHome), press(key::kKeyDelete, kModControl)},
       "",
       0,
       0},
  };
  for (const Case& c : cases) {
    editor ed;
    memoryClipboard clip;
    ed.setText("ab cd");
    ed.password = true;
    ed.select(5, 5);
    play(ed, clip, c.steps);
    EXPECT_EQ(ed.text(), c.want) << c.name;
    EXPECT_EQ(ed.anchor(), c.wantAnchor) << c.name;
    EXPECT_EQ(ed.caret(), c.wantCaret) << c.name;
  }
  editor ed;
  ed.setText("ab cd");
  ed.password = true;
  // Position 1 lies inside "ab", yet the word returned spans the whole password.
  EXPECT_EQ(ed.wordAt(1), (std::pair<int32_t, int32_t>{0, 5}));
  // The line geometry is left at its defaults here; because the password is one word, the expected
  // selection does not depend on where the press hits.
  ed.press(0, 0, 2, false, Second);  // a double click anywhere selects it all
  EXPECT_EQ(ed.selStart(), 0);
  EXPECT_EQ(ed.selEnd(), 5);
}

TEST(Editor, CompositionStartUpdateCommitAndCancel) {
  editor ed;
  memoryClipboard clip;
  ed.setText("ab");
  ed.select(1, 1);
  auto compose = [&](std::string t, int caret) {
    editEvent e;
    e.kind = editEvent::Kind::Compose;
    e.text = std::move(t);
    e.caret = caret;
    ed.queue(e);
    ed.apply(clip, Second);
  };
  compose("n", 1);
  // The composition caret is clamped to the composition's two characters; the display caret is
  // then the buffer caret 1 plus 2, which gives 3.
  compose("ni", 9);  // the caret is kept inside the composition
  EXPECT_EQ(ed.text(), "ab");
  EXPECT_EQ(ed.displayRunes(), U"anib");
  EXPECT_EQ(ed.displayCaret(), 3);
  // The input method commits its result as inserted text.
  play(ed, clip, {type("\xE4\xBD\xA0")});
  EXPECT_EQ(ed.text(),
            "a\xE4\xBD\xA0"
            "b");
  EXPECT_TRUE(ed.composition().empty());
  // A cancelled composition (an empty one) leaves the text as it was.
  compose("hao", 3);
  // An empty composition clears the pending one without touching the buffer.
  compose("", 0);
  EXPECT_EQ(ed.text(),
            "a\xE4\xBD\xA0"
            "b");
  EXPECT_EQ(ed.displayRunes(), U"a\u4F60b");
  // A key commits a pending composition first.
  compose("x", 1);
  // The pending "x" is committed at the caret, after the ideograph, before End runs; End then
  // moves to the end of the four-character text, giving a caret of 4.
  play(ed, clip, {press(key::kKeyEnd)});
  EXPECT_EQ(ed.text(), "a\xE4\xBD\xA0xb");
  EXPECT_EQ(ed.caret(), 4);
}

TEST(Editor, CompositionReplacesTheSelection) {
  editor ed;
  memoryClipboard clip;
  ed.setText("hello");
  ed.select(0, 5);
  // Starting a composition deletes the selected text from the buffer right away; the composition
  // itself shows only in the display text.
  ed.setComposition("k", 1, Second);
  EXPECT_EQ(ed.text(), "");
  EXPECT_EQ(ed.displayRunes(), U"k");
  ed.readOnly = true;
  // A read-only editor ignores the new composition, so the earlier one is still shown.
  ed.setComposition("z", 1, Second);
  EXPECT_EQ(ed.displayRunes(), U"k");
}

TEST(Editor, ScrollingFollowsTheCaretAndRestsAtTheTextsStart) {
  editor ed;
  ed.setText("0123456789");
  ed.line.runes = 10;
  ed.line.shaped.Width = 100;  // ten pixels a character
  ed.line.contentW = 30;
  // With a caret x of 100, a caretWidth of 1 and a visible width of 30, the expected scroll is 100
  // + 1 - 30 = 71, which keeps the whole caret in view.
  ed.scrollToCaret(true, 100);  // caret at the end
  EXPECT_FLOAT_EQ(ed.line.scrollX, 71);
  ed.select(2, 2);
  // The caret x of 20 lies left of the current view, so the view scrolls until the caret sits at
  // its left edge.
  ed.scrollToCaret(true, 100);
  EXPECT_FLOAT_EQ(ed.line.scrollX, 20);
  // When unfocused, left-to-right text rests at its start, and right-to-left text rests at the
  // scroll that shows its end.
  ed.scrollToCaret(false, 100);
  EXPECT_FLOAT_EQ(ed.line.scrollX, 0);
  ed.scrollToCaret(false, 100, true);  // right-to-left: the end shows
  EXPECT_FLOAT_EQ(ed.line.scrollX, 71);
}

TEST(Editor, WordsUnderAPosition) {
  editor ed;
  // Offsets: "install" is [0, 7), a space is at 7, "to" is [8, 10), "C:\Lumio" is [11, 19), a
  // space is at 19, and the two ideographs are at 20 and 21, for a length of 22.
  ed.setText("install to C:\\Lumio \xE5\xAE\x89\xE8\xA3\x85");
  EXPECT_EQ(ed.wordAt(2), (std::pair<int32_t, int32_t>{0, 7}));
  // A space at position 7 forms a segment of its own.
  EXPECT_EQ(ed.wordAt(7), (std::pair<int32_t, int32_t>{7, 8}));
  // An ideograph is a word by itself in the text system's segmentation.
  EXPECT_EQ(ed.wordAt(20), (std::pair<int32_t, int32_t>{20, 21}));
  // At the end of the text, position 22, the segment before the position is returned.
  EXPECT_EQ(ed.wordAt(22), (std::pair<int32_t, int32_t>{21, 22}));
}

}  // namespace
}  // namespace weft::ui
