#include "weft/ui/text_system_measurer.h"

#include <gtest/gtest.h>

#include "weft/internal/text/stub_engine.h"
#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"

namespace weft::ui {
namespace {

// A window whose text is measured by a text system with the stub engine:
// every character is half the font size wide, lines are as tall as the
// size, with the baseline at 0.8 of it.
struct TextWindow {
  text::System system;
  TextSystemMeasurer measurer{system};
  HeadlessHost host;
  std::function<void(Context&)> view;
  std::unique_ptr<engine> rt;

  TextWindow() {
    host.text = &measurer;
    rt = std::make_unique<engine>([this](Context& c) { view(c); }, &host);
  }
  node* frame() {
    rt->frameEvent();
    return rt->build.root;
  }
  const HeadlessHost::shownNode& shown(std::string_view text) {
    const HeadlessHost::shownNode* n = host.presents.back().find(text);
    EXPECT_NE(n, nullptr) << text;
    static const HeadlessHost::shownNode none{};
    return n != nullptr ? *n : none;
  }
};

TEST(TextSystemMeasurerTest, LayoutMeasuresWithTheTextSystem) {
  TextWindow w;
  w.view = [&](Context& c) {
    Column(c).AlignItems(Align::Start).FontSize(20).Children([&] {
      Text(c, "hello");
      Box(c).Size(60, 0).Children([&] { Text(c, "aaaa bbbb cccc"); });
    });
  };
  w.frame();
  EXPECT_FLOAT_EQ(w.shown("hello").w, 50);
  EXPECT_FLOAT_EQ(w.shown("hello").h, 20);
  // Wrapped at 60 px into three lines of one word each.
  EXPECT_FLOAT_EQ(w.shown("aaaa bbbb cccc").h, 60);
  EXPECT_LE(w.shown("aaaa bbbb cccc").w, 60);
}

TEST(TextSystemMeasurerTest, BaselinesComeFromTheFirstLine) {
  TextWindow w;
  w.view = [&](Context& c) {
    Row(c).AlignItems(Align::Baseline).Children([&] {
      Text(c, "big").FontSize(20);
      Text(c, "small").FontSize(10);
    });
  };
  w.frame();
  EXPECT_FLOAT_EQ(w.shown("big").y, 0);
  EXPECT_FLOAT_EQ(w.shown("small").y, 16 - 8);
}

TEST(TextSystemMeasurerTest, KeepsTheSystemsLayoutForPainting) {
  TextWindow w;
  uint64_t id = 0;
  w.view = [&](Context& c) { id = Text(c, "héllo").id(); };
  w.frame();
  const node* n = w.rt->states.at(id)->n;
  ASSERT_NE(n->textLayout, nullptr);
  const text::Layout* l = TextSystemMeasurer::NativeLayout(*n->textLayout);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Runes.size(), 5u);
  EXPECT_EQ(l->Lines.size(), 1u);
}

TEST(TextSystemMeasurerTest, NewFontsInvalidateTheLayoutCache) {
  TextWindow w;
  w.view = [&](Context& c) { Column(c).Children([&] { Text(c, "abc"); }); };
  w.frame();
  w.frame();
  EXPECT_EQ(w.rt->lay.computed, 0);
  w.system.Start(std::make_unique<text::StubEngine>());
  w.frame();
  EXPECT_EQ(w.rt->lay.reused, 0);
}

TEST(TextSystemMeasurerTest, TextChildrenMergeIntoOneStyledRun) {
  TextWindow w;
  bool children = true;
  uint64_t id = 0;
  w.view = [&](Context& c) {
    Row(c).Children([&] {
      Element t = Text(c, "ab").FontSize(10);
      id = t.id();
      if (children) {
        t.Children([&] {
          Text(c, "cd").FontSize(20);
          Text(c, "e");
          // A child with text children of its own keeps their styles.
          Text(c, "f").FontSize(10).Children([&] { Text(c, "gh").FontSize(30); });
        });
      }
    });
  };
  w.frame();
  const node* n = w.rt->states.at(id)->n;
  EXPECT_EQ(w.rt->states.at(id)->text, "abcdefgh");
  // "ab", "e" and "f" at 10 px (5 px a character), "cd" at 20 px, "gh" at 30 px.
  EXPECT_FLOAT_EQ(n->w, 2 * 5 + 2 * 10 + 5 + 5 + 2 * 15);
  EXPECT_FLOAT_EQ(n->h, 30);
  w.frame();  // stable from frame to frame
  EXPECT_FLOAT_EQ(w.rt->states.at(id)->n->w, 70);
  children = false;
  w.frame();
  EXPECT_EQ(w.rt->states.at(id)->text, "ab");
  EXPECT_FLOAT_EQ(w.rt->states.at(id)->n->w, 10);
}

}  // namespace
}  // namespace weft::ui
