// Flex layout of the node tree: every box is a flex container; leaves are
// measured (text through the TextMeasurer, images and icons by their natural
// size, text inputs by a default width and their line height). Results are
// cached per state across frames when nothing that affects them changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weft/ui/node.h"
#include "weft/ui/state.h"
#include "weft/ui/text_measurer.h"

namespace weft::ui {

class engine;

struct flexItem {
  node* n;
  float base, hyp, minMain, maxMain, target, cross;
  float marginMain, marginCr, lead, crossLead;  // margin sums; leading margins
  float pb;                                     // padding + border on the main axis
  float grow, shrink;                           // shrink: scaled factor
  float baseline;
  float unclamped;
  uint8_t autoMask;  // 1 main start, 2 main end, 4 cross start, 8 cross end
  bool crossKnown, stretch, frozen, baselineDone, laidOut, crossMinMax;
  Align align;
};

struct flexLine {
  int first, end;
  float main, cross, pos, baseline;
};

class layouter {
 public:
  explicit layouter(engine* rt) : rt_(rt) {}

  // Lays the tree out at the content size and places every node in window
  // coordinates.
  void layoutTree(node* root, float width, float height);
  // Lays a node out at a border-box size.
  void layoutBox(node* n, float w, float h);
  // Lays a placed node out again at another size where it stands and places
  // its subtree (sizes that animate).
  void relayoutAt(node* n, float w, float h);

  // Measuring (also used by other parts of the toolkit).
  float minContentWidth(node* n);
  float maxContentWidth(node* n);
  float naturalHeight(node* n, float w, float availH);
  float fitWidth(node* n, float avail, float containerW);

  // Switches the cross-frame cache off (results must not change).
  bool caching = true;
  uint64_t counter = 0;     // layouts made
  int64_t computed = 0;     // boxes computed (not reused) in the last layout
  int64_t reused = 0;       // boxes reused in the last layout
  int64_t textLayouts = 0;  // text layouts requested since the last frame statistics

 private:
  void computeBox(node* n, float w, float h);
  // Runs the flex algorithm; returns the content size (w, h).
  void flexLayout(node* c, bool placing, float availW, float availH, float& outW, float& outH);
  layoutRecord& measureIntrinsic(node* n);
  float baselineOf(node* n);
  const TextLayout& layoutText(node* n, float width, bool noBreakWords);
  float measureTextWidth(node* n, float width, bool noBreakWords);
  const std::string& syncText(node* n);
  void settleText(node* n);
  void textParams(node* n, std::string_view text, float width, bool noBreakWords, TextParams& p);
  void place(node* n, float px, float py);
  void beginLayout(node* root);
  bool sameLayout(node* n);
  void keepBox(node* n);
  void reuseBox(node* n);
  // The node's measuring cache, emptied when it is from another layout.
  layoutRecord& touch(node* n);

  engine* rt_;
  uint64_t generation_ = 0;
  uint64_t validCounter_ = 0;  // records of this layout counter are reusable
  std::vector<flexItem> items_;
  std::vector<flexLine> lines_;
  TextLayout scratch_;
  std::vector<TextSpan> spans_;
};

}  // namespace weft::ui
