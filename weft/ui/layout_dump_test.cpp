/*
 * Tests the layout dump in harness-driven windows. A fixture gives each test a temporary directory
 * and a dump path. lastLine rebuilds the current frame's JSON through layoutDump::line and parses
 * it, so most checks read the parsed elements array; one test reads the file back to check
 * appending and frame numbers. The cases cover key paths, boxes, escaped texts, focus, checked
 * state, elements leaving under an exit motion, content boxes, clip and absolute flags, boxes in
 * motion, and key names.
 */
#include "weft/ui/layout_dump.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "base/file.h"
#include "base/path.h"
#include "weft/testing/ui_harness.h"

namespace weft::ui {
namespace {

using testing::Harness;

// A keyed card inside an unkeyed column, holding a keyed row (an int key)
// with a keyed text and an unkeyed text, and a key written after
// construction.
struct cardView {
  // Switched off in the leaving test to start the card's exit motion.
  bool card = true;
  ElementTransition t;
  // Backslashes in the text input's contents test JSON escaping of editor text.
  std::string dir = "C:\\Program Files\\Lumio";
  void operator()(Context& c) {
    Column(c).Padding(10).Children([&] {
      if (card) {
        // A key given on the context applies to the next element built; "late" below is keyed
        // after construction instead.
        c.Key("card");
        Column(c).Size(200, 100).Transition(t).Children([&] {
          c.Key(7);
          Row(c).Children([&] {
            c.Key("title");
            // A quote, a newline and non-ASCII text test string escaping.
            Text(c, "say \"hi\"\n安装");
            Text(c, "unkeyed");
          });
          Box(c).Size(20, 10).Key("late").Role(Role::Checkbox).Checked(true);
        });
      }
      c.Key("footer");
      Box(c).Size(50, 5);
      c.Key("dir");
      TextInputBase(c, &dir);
    });
  }
};

nlohmann::json lastLine(Harness& h) {
  // Size 320×240 and scale 1 go straight into the line, which the size assertion below relies on.
  return nlohmann::json::parse(layoutDump::line(h.rt->build.root, h.rt->frame, 320, 240, 1,
                                                h.rt->focused, h.rt->transitions.get()));
}

class LayoutDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::MkdirTemp(base::TempDir(), "layout-dump-*");
    ASSERT_TRUE(d);
    dir_ = *d;
    path_ = base::path::Join(dir_, "layout.jsonl");
  }
  void TearDown() override { (void)base::RemoveAll(dir_); }
  std::string dir_, path_;
};

TEST_F(LayoutDumpTest, ListsKeyedElementsByKeyPathWithBoxesAndTexts) {
  Harness h;
  h.rt->layoutDumpFile = layoutDump::open(path_);
  ASSERT_TRUE(h.rt->layoutDumpFile);
  cardView v;
  h.view = [&](Context& c) { v(c); };
  h.frame();
  // Root, outer column, card, row keyed 7. lastLine reads focus directly, so no further frame is
  // needed.
  h.rt->setFocused(h.rt->build.root->first->first->first->id);  // card/7
  const nlohmann::json j = lastLine(h);
  EXPECT_EQ(j["frame"], h.rt->frame);
  EXPECT_EQ(j["scale"], 1);
  const nlohmann::json& e = j["elements"];
  // Card, card/7, card/7/title, card/late, footer and dir; the unkeyed text and the outer column
  // are not listed.
  ASSERT_EQ(e.size(), 6u) << j.dump();
  EXPECT_EQ(e[0]["key"], "card");
  EXPECT_EQ(e[0]["box"], nlohmann::json::parse("[10, 10, 200, 100]"));
  EXPECT_FALSE(e[0].contains("text"));
  EXPECT_EQ(e[1]["key"], "card/7");
  EXPECT_EQ(e[1]["focused"], true);
  EXPECT_FALSE(e[2].contains("focused"));
  EXPECT_EQ(e[2]["key"], "card/7/title");
  EXPECT_EQ(e[2]["text"], "say \"hi\"\n安装");
  EXPECT_EQ(e[3]["key"], "card/late");
  EXPECT_EQ(e[3]["box"][2], 20);
  EXPECT_EQ(e[3]["checked"], true);
  EXPECT_FALSE(e[0].contains("checked"));
  EXPECT_EQ(e[4]["key"], "footer");
  // Footer y is the column's padding of 10 plus the card's height of 100.
  EXPECT_EQ(e[4]["box"], nlohmann::json::parse("[10, 110, 50, 5]"));
  EXPECT_EQ(e[5]["key"], "dir");
  EXPECT_EQ(e[5]["text"], v.dir);
}

TEST_F(LayoutDumpTest, AppendsOneLinePerFullFrameToWhatTheFileHeld) {
  ASSERT_TRUE(base::WriteFile(path_, "earlier\n"));
  Harness h;
  h.rt->layoutDumpFile = layoutDump::open(path_);
  cardView v;
  h.view = [&](Context& c) { v(c); };
  h.frame();
  h.frame();
  const std::string text = base::ReadFile(path_).value();
  ASSERT_TRUE(text.starts_with("earlier\n"));
  size_t lines = 0, at = 0;
  // Line k after the "earlier" line must carry frame k, so frames count from 1.
  for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++lines) {
    if (lines == 0) continue;
    const nlohmann::json j = nlohmann::json::parse(text.substr(at, nl - at));
    EXPECT_EQ(j["frame"], lines);
  }
  // The earlier line plus one per frame.
  EXPECT_EQ(lines, 3u);
}

TEST_F(LayoutDumpTest, LeavingElementsAreLeftOut) {
  Harness h;
  h.rt->layoutDumpFile = layoutDump::open(path_);
  cardView v;
  v.t.Duration = 100 * Millisecond;
  // With an exit motion the card stays in the tree while it leaves, but is excluded from input and
  // so from the dump.
  v.t.Exit = Motion{.Opacity = 0};
  h.view = [&](Context& c) { v(c); };
  h.frame();
  v.card = false;
  h.host.clock += 16 * Millisecond;
  h.frame();
  ASSERT_TRUE(h.host.frameRequested);  // the card is still leaving
  const nlohmann::json j = lastLine(h);
  // Only footer and dir remain.
  ASSERT_EQ(j["elements"].size(), 2u) << j.dump();
  EXPECT_EQ(j["elements"][0]["key"], "footer");
}

// What a fit check needs beside the boxes: the client size, content boxes
// (box less padding and border), who is clipped by an ancestor, who is placed
// absolutely; hidden elements are not shown and not listed.
TEST_F(LayoutDumpTest, CarriesWhatAFitCheckNeeds) {
  Harness h;
  h.rt->layoutDumpFile = layoutDump::open(path_);
  h.view = [&](Context& c) {
    c.Key("panel");
    // Content is 1 border plus 6 padding on the left/right and 1 plus 4 on the top/bottom: [7, 5,
    // 86, 40].
    Column(c).Size(100, 50).Padding(4, 6).Border(1, Color{0, 0, 0, 255}).Clip().Children([&] {
      c.Key("inner");
      // Wider than the panel, so it is marked clipped.
      Box(c).Size(300, 10);
      c.Key("pin");
      Box(c).Size(5, 5).Absolute();
    });
    c.Key("gone");
    Box(c).Size(5, 5).Hidden(true);
  };
  h.frame();
  const nlohmann::json j = lastLine(h);
  EXPECT_EQ(j["size"], nlohmann::json::parse("[320, 240]"));
  const nlohmann::json& e = j["elements"];
  ASSERT_EQ(e.size(), 3u) << j.dump();
  EXPECT_EQ(e[0]["key"], "panel");
  EXPECT_EQ(e[0]["content"], nlohmann::json::parse("[7, 5, 86, 40]")) << e[0].dump();
  EXPECT_FALSE(e[0].contains("clipped"));
  EXPECT_EQ(e[1]["key"], "panel/inner");
  EXPECT_EQ(e[1]["clipped"], true);
  // Inner has no padding or border, so it carries no content box.
  EXPECT_FALSE(e[1].contains("content"));
  EXPECT_EQ(e[2]["key"], "panel/pin");
  EXPECT_EQ(e[2]["absolute"], true);
}

// A box on its way to a new size is marked until it arrives; its keyed
// child, laid out for the new size already, is not.
TEST_F(LayoutDumpTest, BoxesInMotionAreMarkedUntilTheyArrive) {
  Harness h;
  h.rt->layoutDumpFile = layoutDump::open(path_);
  float height = 40;
  ElementTransition t;
  t.Duration = 100 * Millisecond;
  h.view = [&](Context& c) {
    c.Key("panel");
    Column(c).Size(100, height).Transition(t).Children([&] {
      c.Key("inner");
      Box(c).Size(10, 60);
    });
  };
  h.frame();
  EXPECT_FALSE(lastLine(h)["elements"][0].contains("moving"));
  height = 80;
  h.host.clock += 16 * Millisecond;
  h.frame();
  nlohmann::json e = lastLine(h)["elements"];
  ASSERT_EQ(e.size(), 2u) << e.dump();
  EXPECT_EQ(e[0]["moving"], true) << e.dump();
  // Sixteen milliseconds into a 100 ms transition, the height is still below the target of 80.
  EXPECT_LT(e[0]["box"][3].get<float>(), 80);
  // The named panel does not pass its motion down.
  EXPECT_FALSE(e[1].contains("moving"));
  // Well past the 100 ms duration, so the box has arrived.
  h.host.clock += 500 * Millisecond;
  h.frame();
  e = lastLine(h)["elements"];
  EXPECT_FALSE(e[0].contains("moving")) << e.dump();
  EXPECT_EQ(e[0]["box"][3], 80);
}

TEST(LayoutDumpKeyTest, KeyNamesAndNoNamesWhenOff) {
  EXPECT_EQ(layoutDump::keyName(makeKey("screen-install-ready").text), "screen-install-ready");
  EXPECT_EQ(layoutDump::keyName(makeKey("a\"b\\c").text), "a\"b\\c");
  EXPECT_EQ(layoutDump::keyName(makeKey(-3).text), "-3");
  // Without a dump, no state keeps a key name.
  Harness h;  // no WEFT_LAYOUT_DUMP in the tests' environment
  ASSERT_FALSE(h.rt->layoutDumpFile);
  cardView v;
  h.view = [&](Context& c) { v(c); };
  h.frame();
  for (const auto& [id, st] : h.rt->states) EXPECT_TRUE(st->keyName.empty());
}

}  // namespace
}  // namespace weft::ui
