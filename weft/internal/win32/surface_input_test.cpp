#include "weft/internal/win32/surface_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "weft/internal/platform/keys.h"
#include "weft/internal/win32/composition_retry.h"
#include "weft/internal/win32/cursors.h"
#include "weft/internal/win32/key_table.h"
#include "weft/internal/win32/messages.h"

namespace weft::win32 {
namespace {

using platform::SurfaceEvent;
using Kind = platform::SurfaceEventKind;

// A scripted system: the keys held, the clock, the double-click metrics of
// a default Windows installation, and a record of what was asked of it.
struct fakeSystem : inputSystem {
  std::map<int, bool> held;
  uint32_t time = 1000;
  int lines = 3, dpiValue = 96, originX = 100, originY = 50;
  bool drag = false, snap = false;
  bool answer = true;  // what the content answers
  std::u16string comp, result;
  int compCursor = 0;
  std::vector<SurfaceEvent> events;
  std::vector<std::string> calls;
  std::vector<imePlacement> placed;

  bool keyHeld(int vk) override { return held[vk]; }
  uint32_t doubleClickTime() override { return 500; }
  int doubleClickWidth() override { return 4; }
  int doubleClickHeight() override { return 4; }
  int wheelScrollLines() override { return lines; }
  void screenToClient(int& x, int& y) override {
    x -= originX;
    y -= originY;
  }
  void clientToScreen(int& x, int& y) override {
    x += originX;
    y += originY;
  }
  void clientSize(int& w, int& h) override {
    w = 400;
    h = 300;
  }
  int dpi() override { return dpiValue; }
  uint32_t messageTime() override { return time; }
  void takeFocus() override { calls.push_back("focus"); }
  void capture(bool on) override { calls.push_back(on ? "capture" : "release"); }
  bool isSurface(int64_t h) override { return h == 42; }
  void trackLeave() override { calls.push_back("track"); }
  bool dragRunning() override { return drag; }
  bool overSnapArea() override { return snap; }
  bool deliver(SurfaceEvent& ev) override {
    events.push_back(ev);
    return answer;
  }
  void keyMenu(uint32_t ch) override { calls.push_back("keymenu " + std::to_string(ch)); }
  void showCursor(int n) override { calls.push_back("cursor " + std::to_string(n)); }
  int64_t defaultProc(uint32_t msg, uint64_t, int64_t lp) override {
    calls.push_back("default " + std::to_string(msg) + " " + std::to_string(lp));
    return 7;
  }
  std::u16string imeString(uint32_t which) override {
    return which == wm::kGcsResultStr ? result : comp;
  }
  int imeCursor() override { return compCursor; }
  void imeAssociate(bool on) override { calls.push_back(on ? "ime on" : "ime off"); }
  void imeCancel() override { calls.push_back("ime cancel"); }
  void imePlace(const imePlacement& p) override { placed.push_back(p); }
};

int64_t point(int x, int y) {
  return static_cast<int64_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                              static_cast<uint16_t>(x));
}
uint64_t wheelDelta(int d) { return static_cast<uint64_t>(static_cast<uint16_t>(d)) << 16; }
// Key data: scan code, extended bit, previous-state (repeat) bit.
int64_t keyData(int scan, bool extended = false, bool repeat = false) {
  return static_cast<int64_t>(1 | (scan << 16) | (extended ? 1 << 24 : 0) | (repeat ? 1 << 30 : 0));
}

struct Fixture : ::testing::Test {
  fakeSystem sys;
  surfaceInput in{sys};
  bool send(uint32_t msg, uint64_t wp, int64_t lp, int64_t* result = nullptr) {
    int64_t r = -1;
    const bool handled = in.handle(msg, wp, lp, r);
    if (result != nullptr) *result = r;
    return handled;
  }
};

TEST_F(Fixture, ButtonsCaptureAndCountClicksByTimeDistanceAndButton) {
  // Message, time, position → the click count the content sees.
  struct Case {
    uint32_t msg;
    uint32_t time;
    int x, y;
    int clicks;
  } cases[] = {
      {wm::kLButtonDown, 1000, 10, 10, 1},
      {wm::kLButtonDblClk, 1300, 11, 12, 2},  // within 500 ms and 2 px
      {wm::kLButtonDown, 1700, 10, 10, 3},    // a third quick press
      {wm::kLButtonDown, 2300, 10, 10, 1},    // 600 ms later: too slow
      {wm::kLButtonDown, 2400, 13, 10, 1},    // 3 px away: too far
      {wm::kRButtonDown, 2500, 13, 10, 1},    // another button restarts
      {wm::kRButtonDown, 2600, 13, 10, 2},
  };
  for (const Case& c : cases) {
    sys.time = c.time;
    sys.events.clear();
    EXPECT_TRUE(send(c.msg, 0, point(c.x, c.y)));
    ASSERT_EQ(sys.events.size(), 1u);
    EXPECT_EQ(sys.events[0].Kind, Kind::kPointerDown);
    EXPECT_EQ(sys.events[0].Clicks, c.clicks) << "at " << c.time;
    send(c.msg == wm::kRButtonDown ? wm::kRButtonUp : wm::kLButtonUp, 0, point(c.x, c.y));
  }
}

TEST_F(Fixture, PressesTakeFocusAndCaptureOnceAndDipsFollowTheDpi) {
  sys.dpiValue = 144;
  sys.held[wm::kVkShift] = sys.held[wm::kVkLWin] = true;
  send(wm::kLButtonDown, 0, point(30, 60));
  send(wm::kMButtonDown, 0, point(30, 60));
  send(wm::kLButtonUp, 0, point(30, 60));
  send(wm::kMButtonUp, 0, point(30, 60));
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"focus", "capture", "focus", "release"}));
  ASSERT_EQ(sys.events.size(), 4u);
  EXPECT_DOUBLE_EQ(sys.events[0].X, 20);
  EXPECT_DOUBLE_EQ(sys.events[0].Y, 40);
  EXPECT_EQ(sys.events[0].Mods, platform::kModShift | platform::kModSuper);
  EXPECT_EQ(sys.events[1].Button, 2);
  EXPECT_EQ(sys.events[3].Kind, Kind::kPointerUp);
}

TEST_F(Fixture, RightReleaseIsLeftUnhandledForTheContextMenu) {
  EXPECT_TRUE(send(wm::kRButtonDown, 0, point(1, 1)));
  EXPECT_FALSE(send(wm::kRButtonUp, 0, point(1, 1)));
  EXPECT_EQ(sys.events.back().Kind, Kind::kPointerUp);
  EXPECT_EQ(sys.events.back().Button, 1);
}

TEST_F(Fixture, CaptureLossCancelsThePressAndSwallowsItsRelease) {
  send(wm::kLButtonDown, 0, point(5, 5));
  // Capture moving to the surface itself, or during a window drag, cancels
  // nothing.
  send(wm::kCaptureChanged, 0, 42);
  sys.drag = true;
  send(wm::kCaptureChanged, 0, 7);
  EXPECT_EQ(sys.events.size(), 1u);
  sys.drag = false;
  sys.held[wm::kVkControl] = true;
  send(wm::kCaptureChanged, 0, 7);
  ASSERT_EQ(sys.events.size(), 2u);
  EXPECT_EQ(sys.events[1].Kind, Kind::kPointerCancel);
  EXPECT_EQ(sys.events[1].Mods, platform::kModControl);
  EXPECT_EQ(in.buttons(), 0);
  EXPECT_TRUE(send(wm::kLButtonUp, 0, point(5, 5)));  // swallowed
  EXPECT_EQ(sys.events.size(), 2u);
  // The next press starts afresh and its release arrives.
  send(wm::kLButtonDown, 0, point(5, 5));
  send(wm::kLButtonUp, 0, point(5, 5));
  EXPECT_EQ(sys.events.back().Kind, Kind::kPointerUp);
}

TEST_F(Fixture, AMessageMarkedToSwallowIsEatenOnceAndOtherButtonsClearTheMark) {
  in.swallowOnce(wm::kLButtonUp);
  send(wm::kLButtonUp, 0, point(1, 1));
  EXPECT_TRUE(sys.events.empty());
  in.swallowOnce(wm::kLButtonUp);
  send(wm::kRButtonDown, 0, point(1, 1));  // clears the mark
  send(wm::kRButtonUp, 0, point(1, 1));
  send(wm::kLButtonDown, 0, point(1, 1));
  send(wm::kLButtonUp, 0, point(1, 1));
  EXPECT_EQ(sys.events.size(), 4u);
}

TEST_F(Fixture, MovesTrackTheLeaveOnceAndTheLeaveSkipsTheSnapArea) {
  send(wm::kMouseMove, 0, point(3, 4));
  send(wm::kMouseMove, 0, point(-5, 70000));  // out of range: wraps to 16 bits, no crash
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"track"}));
  EXPECT_EQ(sys.events[1].X, -5);
  sys.snap = true;
  send(wm::kMouseLeave, 0, 0);
  EXPECT_EQ(sys.events.size(), 2u);
  send(wm::kMouseMove, 0, point(3, 4));  // tracking starts again
  sys.snap = false;
  send(wm::kMouseLeave, 0, 0);
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"track", "track"}));
  EXPECT_EQ(sys.events.back().Kind, Kind::kPointerLeave);
}

TEST_F(Fixture, WheelScrollsByLinesAndControlPinchZooms) {
  struct Case {
    uint32_t msg;
    int delta;
    bool control;
    int lines;
    Kind kind;
    double dx, dy, scale;
    bool precise;
  } cases[] = {
      {wm::kMouseWheel, 120, false, 3, Kind::kScroll, 0, -99, 0, false},
      {wm::kMouseWheel, 40, false, 3, Kind::kScroll, 0, -33, 0, true},
      {wm::kMouseWheel, -240, false, 3, Kind::kScroll, 0, 198, 0, false},
      {wm::kMouseHWheel, 120, false, 3, Kind::kScroll, 99, 0, 0, false},
      {wm::kMouseWheel, 60, true, 3, Kind::kZoom, 0, 0, std::pow(2.0, 1.0 / 6), false},
      {wm::kMouseWheel, 120, true, 3, Kind::kScroll, 0, -99, 0, false},  // a notch scrolls
      {wm::kMouseWheel, 120, false, 5, Kind::kScroll, 0, -165, 0, false},
      {wm::kMouseWheel, 120, false, -1, Kind::kScroll, 0, -99, 0, false},  // page scrolling: 3
  };
  for (const Case& c : cases) {
    fakeSystem s;
    s.lines = c.lines;
    s.held[wm::kVkControl] = c.control;
    surfaceInput fresh(s);
    int64_t r = 0;
    EXPECT_TRUE(fresh.handle(c.msg, wheelDelta(c.delta), point(150, 90), r));
    ASSERT_EQ(s.events.size(), 1u);
    const SurfaceEvent& ev = s.events[0];
    EXPECT_EQ(ev.Kind, c.kind) << c.delta;
    EXPECT_DOUBLE_EQ(ev.DX, c.dx) << c.delta;
    EXPECT_DOUBLE_EQ(ev.DY, c.dy) << c.delta;
    EXPECT_DOUBLE_EQ(ev.Scale, c.scale) << c.delta;
    if (c.kind == Kind::kScroll) {
      EXPECT_EQ(ev.Precise, c.precise);
    }
    // Screen coordinates became client coordinates.
    EXPECT_DOUBLE_EQ(ev.X, 50);
    EXPECT_DOUBLE_EQ(ev.Y, 40);
  }
  // Touchpad deltas add up to what a notch scrolls.
  double total = 0;
  for (int i = 0; i < 3; ++i) {
    sys.events.clear();
    send(wm::kMouseWheel, wheelDelta(40), point(150, 90));
    total += sys.events[0].DY;
  }
  EXPECT_DOUBLE_EQ(total, -99);
}

TEST_F(Fixture, ExtraButtonsAndAppCommandsBecomeBrowserKeys) {
  int64_t r = 0;
  EXPECT_TRUE(send(wm::kXButtonDown, uint64_t{wm::kXButton1} << 16, 0, &r));
  EXPECT_TRUE(sys.events.empty());
  EXPECT_TRUE(send(wm::kXButtonUp, uint64_t{wm::kXButton1} << 16, 0, &r));
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(send(wm::kAppCommand, 0, int64_t{wm::kAppCommandBrowserForward} << 16, &r));
  EXPECT_FALSE(send(wm::kAppCommand, 0, int64_t{8} << 16));  // another command
  ASSERT_EQ(sys.events.size(), 4u);
  EXPECT_EQ(sys.events[0].Kind, Kind::kKeyDown);
  EXPECT_EQ(sys.events[0].Key, platform::kKeyBrowserBack);
  EXPECT_EQ(sys.events[1].Kind, Kind::kKeyUp);
  EXPECT_EQ(sys.events[2].Key, platform::kKeyBrowserForward);
}

TEST_F(Fixture, KeysMapThroughTheTables) {
  struct Case {
    uint64_t vk;
    int scan;
    bool extended, control;
    Kind kind;
    uint16_t key, physical, scanKey;
  } cases[] = {
      {0x41, 0x1E, false, false, Kind::kKeyDown, platform::kKeyA, platform::kKeyA, platform::kKeyA},
      {0x09, 0x0F, false, false, Kind::kKeyDown, platform::kKeyTab, platform::kKeyTab,
       platform::kKeyTab},
      // Extended keys have no physical key but a scan key.
      {0x25, 0x4B, true, false, Kind::kKeyDown, platform::kKeyArrowLeft, 0,
       platform::kKeyArrowLeft},
      {0x0D, 0x1C, true, false, Kind::kKeyDown, platform::kKeyNumpadEnter, 0,
       platform::kKeyNumpadEnter},
      // No logical key: raw, unless Control makes the physical key a chord.
      {0xFF, 0x1E, false, false, Kind::kRawKeyDown, 0, platform::kKeyA, platform::kKeyA},
      {0xFF, 0x1E, false, true, Kind::kKeyDown, 0, platform::kKeyA, platform::kKeyA},
      // Outside every table: raw, with nothing known.
      {0x1234, 0x7F, false, false, Kind::kRawKeyDown, 0, 0, 0},
      // The input method's key has no scan key.
      {0xE5, 0x1E, false, false, Kind::kRawKeyDown, 0, platform::kKeyA, 0},
  };
  for (const Case& c : cases) {
    sys.events.clear();
    sys.held[wm::kVkControl] = c.control;
    EXPECT_TRUE(send(wm::kKeyDown, c.vk, keyData(c.scan, c.extended)));
    ASSERT_FALSE(sys.events.empty());
    const SurfaceEvent& ev = sys.events.back();
    EXPECT_EQ(ev.Kind, c.kind) << c.vk;
    EXPECT_EQ(ev.Key, c.key) << c.vk;
    EXPECT_EQ(ev.PhysicalKey, c.physical) << c.vk;
    EXPECT_EQ(ev.ScanKey, c.scanKey) << c.vk;
  }
  sys.held[wm::kVkControl] = false;
  // Every code outside the tables answers no key.
  EXPECT_EQ(keyFromVirtualKey(-1, false), 0);
  EXPECT_EQ(keyFromVirtualKey(256, false), 0);
  EXPECT_EQ(keyFromScanCode(128, false), 0);
  EXPECT_EQ(keyFromScanCode(0x7F, true), 0);
}

TEST_F(Fixture, ModifierKeysReportTheModifiersFirstAndRepeatsAreMarked) {
  sys.held[wm::kVkShift] = true;
  send(wm::kKeyDown, 0x10, keyData(0x2A));
  ASSERT_EQ(sys.events.size(), 2u);
  EXPECT_EQ(sys.events[0].Kind, Kind::kModifiers);
  EXPECT_EQ(sys.events[0].Mods, platform::kModShift);
  EXPECT_EQ(sys.events[1].Key, platform::kKeyShift);
  send(wm::kKeyDown, 0x41, keyData(0x1E, false, true));
  EXPECT_TRUE(sys.events.back().Repeat);
  EXPECT_EQ(sys.events.back().Mods, platform::kModShift);
}

TEST_F(Fixture, SystemKeysAreHandledOnlyWhenTheContentTakesThem) {
  sys.held[wm::kVkMenu] = true;
  sys.answer = false;
  // Alt+F4 nobody took: DefWindowProcW closes the window.
  EXPECT_FALSE(send(wm::kSysKeyDown, 0x73, keyData(0x3E)));
  EXPECT_FALSE(send(wm::kSysKeyUp, 0x73, keyData(0x3E)));
  // An untaken Alt+letter opens the window menu; a taken one does not.
  EXPECT_TRUE(send(wm::kSysChar, 'f', 0));
  EXPECT_EQ(sys.calls.back(), "keymenu 102");
  sys.answer = true;
  EXPECT_TRUE(send(wm::kSysKeyDown, 0x46, keyData(0x21)));
  EXPECT_FALSE(send(wm::kSysChar, 'f', 0));
  // Plain key-downs are always handled, taken or not.
  sys.answer = false;
  EXPECT_TRUE(send(wm::kKeyDown, 0x46, keyData(0x21)));
}

TEST_F(Fixture, CharactersJoinSurrogatePairsAndDropControls) {
  struct Case {
    std::vector<uint32_t> units;
    std::vector<std::string> texts;
  } cases[] = {
      {{'a'}, {"a"}},
      {{0xD83D, 0xDE00}, {"\xF0\x9F\x98\x80"}},  // U+1F600 as one event
      {{0xDE00}, {"\xEF\xBF\xBD"}},              // unpaired low
      {{0xD83D, 'b'}, {"\xEF\xBF\xBD", "b"}},    // high without its low
      {{0xD83D, 0xD83D, 0xDE00}, {"\xEF\xBF\xBD", "\xF0\x9F\x98\x80"}},
      {{8, 13, 27, 0x7F, 0x4E2D}, {"\xE4\xB8\xAD"}},  // controls dropped
      {{0x110000}, {"\xEF\xBF\xBD"}},
  };
  for (const Case& c : cases) {
    fakeSystem s;
    surfaceInput fresh(s);
    int64_t r = 0;
    for (uint32_t u : c.units) fresh.handle(wm::kChar, u, 0, r);
    std::vector<std::string> got;
    for (const SurfaceEvent& ev : s.events) {
      EXPECT_EQ(ev.Kind, Kind::kTextInsert);
      got.push_back(ev.Text);
    }
    EXPECT_EQ(got, c.texts);
  }
}

TEST_F(Fixture, InputMethodCommitsComposesAndPlacesItsWindowsBelowTheCaret) {
  platform::TextInputState t;
  t.Active = t.AcceptsIME = true;
  t.Caret = {10.2, 20, 1, 15.6};
  t.Client = 1;
  sys.dpiValue = 144;
  in.setTextInput(t);
  EXPECT_EQ(sys.calls, (std::vector<std::string>{"ime on"}));
  // px = (144 × 10.2 + 48) / 96, py = (144 × 20 + 48) / 96, qy = py + (144 × 16 + 48) / 96.
  ASSERT_EQ(sys.placed.size(), 1u);
  EXPECT_EQ(sys.placed[0], (imePlacement{15, 30, 54}));
  send(wm::kImeStartComposition, 0, 0);
  sys.comp = u"\xD83D\xDE00zh";
  sys.compCursor = 3;  // after the pair and "z": 2 characters
  send(wm::kImeComposition, 0, wm::kGcsCompStr | wm::kGcsCursorPos);
  ASSERT_EQ(sys.events.size(), 1u);
  EXPECT_EQ(sys.events[0].Kind, Kind::kComposition);
  EXPECT_EQ(sys.events[0].Text, "\xF0\x9F\x98\x80zh");
  EXPECT_EQ(sys.events[0].Caret, 2);
  sys.result = u"\x4E2D";
  sys.comp.clear();
  send(wm::kImeComposition, 0, wm::kGcsResultStr);
  EXPECT_EQ(sys.events[1].Kind, Kind::kTextInsert);
  EXPECT_EQ(sys.events[1].Text, "\xE4\xB8\xAD");
  EXPECT_TRUE(send(wm::kImeChar, 0x4E2D, 0));  // already committed
  send(wm::kImeComposition, 0, 0);             // neither flag, nothing composed: cancelled
  EXPECT_EQ(sys.events[2].Kind, Kind::kComposition);
  EXPECT_EQ(sys.events[2].Text, "");
  EXPECT_EQ(sys.events.size(), 3u);
  // The composition window stays the content's.
  int64_t r = 0;
  send(wm::kImeSetContext, 1, static_cast<int64_t>(0xC000000F), &r);
  EXPECT_EQ(r, 7);
  EXPECT_EQ(sys.calls.back(),
            "default " + std::to_string(wm::kImeSetContext) + " " + std::to_string(0x4000000F));
  // A new client cancels the open composition; no active input drops the context.
  send(wm::kImeStartComposition, 0, 0);
  t.Client = 2;
  in.setTextInput(t);
  EXPECT_EQ(sys.calls.back(), "ime cancel");
  t.Active = false;
  in.setTextInput(t);
  EXPECT_EQ(sys.calls.back(), "ime off");
}

// Reconversion: the input method asks for the text and the selection, may
// move the range, and the next composition replaces that range once.
TEST_F(Fixture, ImeReconversionAndCharPositionQueriesAnswerFromTheTextInput) {
  int64_t r = 0;
  EXPECT_FALSE(send(wm::kImeRequest, wm::kImrReconvertString, 0));  // no text input
  platform::TextInputState t;
  t.Active = t.AcceptsIME = true;
  t.Client = 1;
  t.Text = "a\xF0\x9F\x98\x80\xE6\x97\xA5\xE6\x9C\xAC";  // "a😀日本": 5 UTF-16 units
  t.SelectionStart = 4;                                  // characters: "日本" selected backwards
  t.SelectionEnd = 2;
  t.Caret = platform::RectF{10, 20, 1, 16};
  sys.dpiValue = 144;
  in.setTextInput(t);

  const int64_t need = sizeof(wm::reconvertString) + 6 * 2;
  ASSERT_TRUE(send(wm::kImeRequest, wm::kImrReconvertString, 0, &r));
  EXPECT_EQ(r, need);
  std::vector<uint8_t> buf(static_cast<size_t>(need));
  wm::reconvertString rs{};
  rs.size = static_cast<uint32_t>(need - 2);  // too small: refused
  std::memcpy(buf.data(), &rs, sizeof rs);
  ASSERT_TRUE(
      send(wm::kImeRequest, wm::kImrReconvertString, reinterpret_cast<intptr_t>(buf.data()), &r));
  EXPECT_EQ(r, 0);
  rs.size = static_cast<uint32_t>(need);
  std::memcpy(buf.data(), &rs, sizeof rs);
  ASSERT_TRUE(
      send(wm::kImeRequest, wm::kImrReconvertString, reinterpret_cast<intptr_t>(buf.data()), &r));
  EXPECT_EQ(r, need);
  std::memcpy(&rs, buf.data(), sizeof rs);
  EXPECT_EQ(rs.strLen, 5u);
  EXPECT_EQ(rs.strOffset, sizeof rs);
  EXPECT_EQ(rs.compOffset, 3u * 2);  // after "a" and the pair
  EXPECT_EQ(rs.compLen, 2u);
  EXPECT_EQ(rs.targetOffset, rs.compOffset);
  std::u16string text(5, u'\0');
  std::memcpy(text.data(), buf.data() + sizeof rs, 10);
  EXPECT_EQ(text, u"a\xD83D\xDE00\x65E5\x672C");

  // Confirmed ranges in UTF-16 units: out of the text is refused, the pair
  // (units 1–3) becomes characters 1–2.
  rs.compOffset = 4 * 2;
  rs.compLen = 2;
  std::memcpy(buf.data(), &rs, sizeof rs);
  ASSERT_TRUE(send(wm::kImeRequest, wm::kImrConfirmReconvertString,
                   reinterpret_cast<intptr_t>(buf.data()), &r));
  EXPECT_EQ(r, 0);
  rs.compOffset = 1 * 2;
  std::memcpy(buf.data(), &rs, sizeof rs);
  ASSERT_TRUE(send(wm::kImeRequest, wm::kImrConfirmReconvertString,
                   reinterpret_cast<intptr_t>(buf.data()), &r));
  EXPECT_EQ(r, 1);
  sys.comp = u"x";
  send(wm::kImeComposition, 0, wm::kGcsCompStr);
  send(wm::kImeComposition, 0, wm::kGcsCompStr);
  ASSERT_EQ(sys.events.size(), 2u);
  EXPECT_TRUE(sys.events[0].Replace);
  EXPECT_EQ(sys.events[0].From, 1);
  EXPECT_EQ(sys.events[0].To, 2);
  EXPECT_FALSE(sys.events[1].Replace);

  // Where characters are: the caret, in screen pixels, with the line height
  // and the surface as the document.
  wm::imeCharPosition cp{};
  cp.size = sizeof cp;
  ASSERT_TRUE(
      send(wm::kImeRequest, wm::kImrQueryCharPosition, reinterpret_cast<intptr_t>(&cp), &r));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(cp.x, 115);
  EXPECT_EQ(cp.y, 80);
  EXPECT_EQ(cp.lineHeight, 24u);
  EXPECT_EQ(cp.left, 100);
  EXPECT_EQ(cp.top, 50);
  EXPECT_EQ(cp.right, 500);
  EXPECT_EQ(cp.bottom, 350);
  EXPECT_FALSE(send(wm::kImeRequest, 99, 0));  // other queries go to the system
}

TEST_F(Fixture, CursorDialogCodeAndDestroyedSurfaces) {
  int64_t r = 0;
  in.setCursor(2);
  EXPECT_TRUE(send(wm::kSetCursor, 0, wm::kHtClient, &r));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(sys.calls.back(), "cursor 2");
  EXPECT_FALSE(send(wm::kSetCursor, 0, 2));  // the caption: the system's cursor
  EXPECT_TRUE(send(wm::kGetDlgCode, 0, 0, &r));
  EXPECT_EQ(r, 0x84);
  // Content that destroys the window while handling the first of a key pair
  // gets nothing more.
  struct closing : fakeSystem {
    surfaceInput* in = nullptr;
    bool deliver(SurfaceEvent& ev) override {
      fakeSystem::deliver(ev);
      in->destroyed();
      return true;
    }
  } s;
  surfaceInput gone(s);
  s.in = &gone;
  gone.handle(wm::kXButtonUp, uint64_t{wm::kXButton1} << 16, 0, r);
  EXPECT_EQ(s.events.size(), 1u);
  EXPECT_FALSE(gone.handle(wm::kLButtonDown, 0, 0, r));
  EXPECT_EQ(s.events.size(), 1u);
}

TEST(CursorTableTest, NumbersMapToSystemAndDrawnCursors) {
  EXPECT_EQ(systemCursorId(0), 32512);   // arrow
  EXPECT_EQ(systemCursorId(1), 32649);   // hand
  EXPECT_EQ(systemCursorId(2), 32513);   // I-beam
  EXPECT_EQ(systemCursorId(11), 32646);  // grabbing: size-all
  EXPECT_EQ(systemCursorId(17), 32645);  // ns
  EXPECT_EQ(systemCursorId(22), 0);      // none
  EXPECT_EQ(systemCursorId(27), -1);     // drawn
  EXPECT_EQ(systemCursorId(99), 32512);  // unknown: arrow
  EXPECT_EQ(systemCursorId(-4), 32512);
  EXPECT_EQ(drawnCursorSize(20), 32);
  EXPECT_EQ(drawnCursorSize(47), 32);
  EXPECT_EQ(drawnCursorSize(48), 48);
  EXPECT_EQ(drawnCursorSize(1000), 256);
  // Zoom in and out differ only by the plus's vertical bar; both are
  // transparent at the corners and opaque on the ring.
  const cursorMasks in = drawCursor(27, 32), out = drawCursor(28, 32);
  ASSERT_EQ(in.andPlane.size(), 32u * 4);
  EXPECT_NE(in.andPlane, out.andPlane);
  EXPECT_EQ(in.andPlane[0], 0xFF);
  EXPECT_EQ(in.hotX, 12);
  const size_t ring = 12 * 4 + 21 / 8;  // (21, 12): on the ring, right of the centre
  EXPECT_EQ(in.andPlane[ring] & (0x80 >> (21 % 8)), 0);
}

TEST(CompositionRetryTest, FailuresBackOffAndLossesRetryAtOnceFirst) {
  compositionRetry r;
  EXPECT_TRUE(r.mayCreate(0));
  const int64_t waits[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  int64_t now = 0;
  for (int64_t w : waits) {
    r.failed(now);
    EXPECT_FALSE(r.mayCreate(now + w - 1));
    EXPECT_TRUE(r.mayCreate(now + w));
    now += w;
  }
  r.created();
  EXPECT_EQ(r.failures, 0);
  compositionRetry l;
  EXPECT_EQ(l.lost(5000), 5000);  // the first loss retries at once
  EXPECT_EQ(l.fire(5000), 0);
  EXPECT_EQ(l.lost(6000), 8000);  // then 2 s (1 s × 2^1), 4 s, …
  EXPECT_EQ(l.lost(6100), 8000);  // the timer only moves earlier
  l.failed(6500);                 // creation failed meanwhile: blocked until 7500
  EXPECT_EQ(l.fire(7000), 7500);
  EXPECT_EQ(l.fire(7500), 0);
}

}  // namespace
}  // namespace weft::win32
