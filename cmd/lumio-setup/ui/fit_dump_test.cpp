/*
 * Checks the dump reader against hand-written frames. It checks that parents come from the nearest
 * keyed ancestor and that insets come from content boxes. A table of single appended elements
 * shows which placements break a fit rule and which are let through. It also checks that lines
 * which are not frames become problems of their own.
 */
#include "cmd/lumio-setup/ui/fit_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumio::setup::testing {
namespace {

// A frame of a 560 × 648 window: a card with 20 px of padding, holding a row
// (keyed, nested two deep) and a button; `extra` is appended to the list.
std::string dumpLine(const std::string& extra) {
  // The card's content box is its box less 20 px on each side, so its content spans x 40 to 520
  // and y 120 to 480. The row and the checkbox sit inside it. Only "frame", "size", "key", "box"
  // and "content" matter to the reader here; "scale" and "checked" are ignored.
  return R"({"frame":7,"scale":1,"size":[560,648],"elements":[)"
         R"({"key":"setup-root","box":[0,0,560,648]},)"
         R"({"key":"setup-root/install-card","box":[20,100,520,400],"content":[40,120,480,360]},)"
         R"({"key":"setup-root/install-card/feat-row-0","box":[40,120,480,40]},)"
         R"({"key":"setup-root/install-card/feat-row-0/feat-chk-douyin","box":[480,130,20,20],"checked":true})" +
         extra + "]}";
}

TEST(FitDumpTest, ReadsKeyedElementsUnderTheirNearestKeyedAncestor) {
  auto f = frameFromDump(dumpLine(""));
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->W, 560);
  EXPECT_EQ(f->H, 648);
  ASSERT_EQ(f->elements.size(), 5u);  // the client area, then the dump's elements
  EXPECT_EQ(f->elements[1].parent, 0);
  EXPECT_EQ(f->elements[2].key, "install-card");
  // Left inset 40-20=20; bottom inset (100+400)-(120+360)=20.
  EXPECT_EQ(f->elements[2].inset[weft::ui::Edge::Left], 20);
  EXPECT_EQ(f->elements[2].inset[weft::ui::Edge::Bottom], 20);
  EXPECT_EQ(f->elements[3].parent, 2);
  // The checkbox's parent is the row at index 3, not the card, even though both paths share the
  // card prefix.
  EXPECT_EQ(f->elements[4].parent, 3);
  EXPECT_TRUE(fitProblems(*f).empty());
}

TEST(FitDumpTest, FindsWhatSpillsAndAllowsWhatIsClippedOrPlaced) {
  struct Case {
    const char* name;
    std::string extra;
    const char* problem;  // a part of the one problem expected, or "" for none
  };
  // Worked bounds: start-install at y 420 with height 60 ends exactly at the content bottom 480,
  // but at y 430 it reaches 490. opt-desktop-box attaches to the card, not to opt-desktop, and
  // reaches 215+300=515. footer-hint reaches 640+20=660, past the 648 px window. The moving case
  // expects nothing even though dir-section reaches y 500, past both its panel's 400 and the
  // card's 480.
  const std::vector<Case> cases = {
      {"inside the card's content box",
       R"(,{"key":"setup-root/install-card/start-install","box":[40,420,480,60]})", ""},
      {"in the card's padding",
       R"(,{"key":"setup-root/install-card/start-install","box":[40,430,480,60]})",
       "outside the content box of setup-root/install-card"},
      {"a sibling's subtree is not a parent",
       R"(,{"key":"setup-root/install-card/opt-desktop","box":[40,170,480,40]},)"
       R"({"key":"setup-root/install-card/opt-desktop-box","box":[40,215,480,300]})",
       "outside the content box of setup-root/install-card"},
      {"clipped by an ancestor",
       R"(,{"key":"setup-root/install-card/start-install","box":[40,430,480,60],"clipped":true})",
       ""},
      {"placed absolutely",
       R"(,{"key":"setup-root/install-card/start-install","box":[0,90,30,30],"absolute":true})",
       ""},
      {"outside the window, even when clipped",
       R"(,{"key":"setup-root/footer-hint","box":[0,640,560,20],"clipped":true})",
       "outside the client area: setup-root/footer-hint"},
      {"inside a parent whose box is moving",
       R"(,{"key":"setup-root/install-card/custom-panel","box":[40,300,480,100],"moving":true},)"
       R"({"key":"setup-root/install-card/custom-panel/dir-section","box":[40,300,480,200]})",
       ""},
      {"a key the view never gives",
       R"(,{"key":"setup-root/install-card/bogus","box":[40,200,10,10]})", "unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trailing newline exercises the reader's handling of a final empty segment.
    const std::vector<std::string> problems = dumpFitProblems(dumpLine(c.extra) + "\n");
    if (std::string(c.problem).empty()) {
      // gtest builds the streamed message only when the expectation fails, so front() is only read
      // from a non-empty list.
      EXPECT_TRUE(problems.empty()) << problems.front();
      continue;
    }
    // An ASSERT failure returns from the whole test, so the cases after a failing one are not run.
    ASSERT_EQ(problems.size(), 1u) << (problems.empty() ? "" : problems.front());
    EXPECT_TRUE(problems[0].starts_with("frame 7: ")) << problems[0];
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
  }
}

TEST(FitDumpTest, LinesThatAreNotFramesAreProblems) {
  // Four lines: a valid frame with no problems, a frame without "size", text that is not JSON, and
  // an element without a box.
  const std::string dump = dumpLine("") + "\n" + "{\"frame\":8,\"scale\":1}\n" + "{trunc\n" +
                           R"({"frame":9,"size":[10,10],"elements":[{"key":"x"}]})" + "\n";
  const std::vector<std::string> problems = dumpFitProblems(dump);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0], "frame 8: not a frame: no client size");
  // The bad line has no readable "frame", so its line number labels it instead.
  EXPECT_EQ(problems[1], "frame line 3: not a frame: not a JSON object");
  EXPECT_EQ(problems[2], "frame 9: not a frame: no box for x");
}

}  // namespace
}  // namespace lumio::setup::testing
