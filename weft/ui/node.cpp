/*
 * Resets nodes and their extras for reuse, and gives the natural size of images and icons.
 * node::clear returns every field to its empty value and clears the extras only when they were
 * used.
 */
#include "weft/ui/node.h"

namespace weft::ui {

void nodeExtras::clear() {
  // The shadow vector is moved out, emptied and put back after the style reset, so its allocation
  // is kept.
  std::vector<shadow> shadows = std::move(ps.shadows);
  shadows.clear();
  ps = paintStyle{};
  ps.shadows = std::move(shadows);
  draw = nullptr;
  drawAfter = nullptr;
  copyHook = nullptr;
  transforms.clear();
  anims.clear();
  transition.reset();
  theme.reset();
  spans.clear();
  attach = attachment{};
  label.clear();
  description.clear();
  tooltip.clear();
  placeholder.clear();
  widget = "";
  role = Role::Automatic;
  checked = false;
  fit = Fit::Contain;
}

void node::naturalSize(float& w, float& h) const {
  w = h = 0;
  // Every other kind has a natural size of 0×0.
  if (ls.kind != Kind::Image && ls.kind != Kind::Icon) return;
  // A bitmap wins over an SVG; with neither, the size stays 0×0.
  if (bitmap != nullptr) {
    w = static_cast<float>(bitmap->Width);
    h = static_cast<float>(bitmap->Height);
  } else if (svg != nullptr) {
    w = svg->Width;
    h = svg->Height;
  }
}

void node::clear() {
  rt = nullptr;
  id = 0;
  keyed = false;
  parent = first = last = next = nullptr;
  nchild = depth = index = 0;
  st = nullptr;
  ls = layoutStyle{};
  ts = textStyle{};
  inlineRun = false;
  bitmap = nullptr;
  svg = nullptr;
  props = 0;
  epoch = 0;
  serial = 0;
  slot = -1;
  x = y = w = h = contentW = contentH = 0;
  reusable = false;
  laidOut = false;
  textLayout = nullptr;
  // Extras that were never used are left alone.
  if (extrasUsed_) {
    extras_->clear();
    extrasUsed_ = false;
  }
}

}  // namespace weft::ui
