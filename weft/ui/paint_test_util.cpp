/*
 * Turns scene ops into short text lines so painter tests can compare a painted scene with a table
 * of expected strings. describe names one op's kind and device box, adding colour, radii and
 * border for fills. outline walks a scene's ops from a given index, adds opacity and image blur,
 * and recurses into an image op's own scene, prefixing each nested line with "> " once per level.
 */
#include "weft/ui/paint_test_util.h"

#include <cstdio>

namespace weft::ui::testing {
namespace {

// %g drops trailing zeros, so 100.0 prints as "100" and 0.5 as "0.5".
std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", double(v));
  return b;
}

std::string box(const scene::Rect& r) {
  return num(r.X) + "," + num(r.Y) + " " + num(r.W) + "x" + num(r.H);
}

std::string color(scene::Color c) {
  char b[16];
  std::snprintf(b, sizeof b, "#%02x%02x%02x%02x", c.R, c.G, c.B, c.A);
  return b;
}

}  // namespace

std::string describe(const scene::Op& op) {
  switch (op.Kind) {
    case scene::kFill: {
      std::string s = "fill " + box(op.Rect) + " " + color(op.Color);
      // Radii and border are printed only when some value is non-zero, so a plain fill stays "fill
      // x,y WxH #rrggbbaa".
      if (op.Radii != std::array<float, 4>{}) {
        s += " r" + num(op.Radii[0]) + "," + num(op.Radii[1]) + "," + num(op.Radii[2]) + "," +
             num(op.Radii[3]);
      }
      if (op.Border != std::array<float, 4>{}) {
        // Only the first border width is printed, with the border colour.
        s += " b" + num(op.Border[0]) + " " + color(op.BorderColor);
      }
      return s;
    }
    case scene::kShadow:
      return std::string(op.Inset ? "inset " : "shadow ") + box(op.Rect) + " " + color(op.Color) +
             " blur" + num(op.Blur);
    case scene::kGlyphs:
      return "glyphs " + std::to_string(op.End - op.Start);
    case scene::kImage:
      return "image " + box(op.Rect);
    case scene::kPushClip:
      return "push " + box(op.Rect);
    case scene::kPopClip:
      return "pop";
    case scene::kHole:
      return "hole " + box(op.Rect);
    default:
      return "op " + std::to_string(op.Kind);
  }
}

std::vector<std::string> outline(const scene::Scene& s, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < s.Ops.size(); ++i) {
    const scene::Op& op = s.Ops[i];
    std::string line = describe(op);
    // An opacity of 0 counts as unset and is left out.
    if (op.Opacity != 0) line += " o" + num(op.Opacity);
    if (op.Kind == scene::kImage && op.Blur > 0) line += " blur" + num(op.Blur);
    out.push_back(line);
    // The inner scene is outlined from its first op; its lines come back already prefixed for
    // deeper levels, and one more "> " is added here.
    if (op.Kind == scene::kImage && op.Image && op.Image->Scene) {
      for (const std::string& inner : outline(*op.Image->Scene)) out.push_back("> " + inner);
    }
  }
  return out;
}

}  // namespace weft::ui::testing
