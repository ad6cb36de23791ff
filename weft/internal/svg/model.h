// The compiled document: a tree of groups, shapes, text and uses with their
// computed paint data, ready to be drawn at any size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "weft/internal/svg/geom.h"
#include "weft/internal/svg/stroke.h"
#include "weft/internal/svg/values.h"

namespace weft::svg {

struct Node;

enum class Units : uint8_t { kObjectBoundingBox, kUserSpace };
enum class Spread : uint8_t { kPad, kReflect, kRepeat };

struct GradientStop {
  double offset = 0;
  Rgba color;
  float opacity = 1;
  bool current = false;  // the colour is the current colour, known when drawing
};

struct Gradient {
  bool radial = false;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;                      // linear
  double cx = .5, cy = .5, r = .5, fx = .5, fy = .5, fr = 0;  // radial
  Units units = Units::kObjectBoundingBox;
  Matrix transform;
  Spread spread = Spread::kPad;
  std::vector<GradientStop> stops;
};

enum class PaintKind : uint8_t { kNone, kColor, kGradient, kContextFill, kContextStroke };

struct Paint {
  PaintKind kind = PaintKind::kNone;
  Rgba color;
  bool current = false;  // colour taken from the current colour when drawing
  std::shared_ptr<const Gradient> gradient;
};

struct Marker {
  std::shared_ptr<const Node> content;  // group in marker content units
  double ref_x = 0, ref_y = 0;
  double width = 3, height = 3;
  bool stroke_units = true;  // markerUnits="strokeWidth"
  bool auto_orient = false, auto_start_reverse = false;
  double angle = 0;
  Matrix view;       // viewBox → marker viewport
  bool clip = true;  // overflow hidden
  Box clip_box;
};

struct Shape {
  Path path;
  Paint fill, stroke;
  float fill_opacity = 1, stroke_opacity = 1;
  bool even_odd = false;
  StrokeStyle stroke_style;   // width, cap, join, miter, dashes, dash offset
  bool stroke_first = false;  // paint-order puts stroke before fill
  bool markers_first = false;
  std::shared_ptr<const Marker> marker_start, marker_mid, marker_end;
};

// A run of text positioned by the compiler; laid out by the fonts at draw time.
//
// Characters with their own position (an x, y, dx, dy or rotate value) start
// a new run; a rotated character is a run of its own, turned about its
// origin on the baseline.
struct TextRun {
  std::string text;
  double x = 0;        // with has_x: where the run's anchored chunk starts
  bool has_x = false;  // an explicit x starts a new anchored chunk
  double dx = 0;       // moves the pen before the run
  double y = 0;        // the baseline (absolute, dy already applied)
  double rotate = 0;   // degrees, clockwise
  std::string family;
  double size = 16;
  int weight = 400;
  bool italic = false;
  double letter_spacing = 0;
  uint8_t anchor = 0;    // start, middle, end
  uint8_t baseline = 0;  // alphabetic, middle, central, hanging, text-top/before-edge, ...
  Paint fill, stroke;
  float fill_opacity = 1, stroke_opacity = 1;
  StrokeStyle stroke_style;
  bool even_odd = false;
};

struct ClipPath;
struct MaskDef;

enum class NodeKind : uint8_t { kGroup, kShape, kText, kUse };

struct Node {
  NodeKind kind = NodeKind::kGroup;
  Matrix transform;
  float opacity = 1;
  std::shared_ptr<const ClipPath> clip;
  std::shared_ptr<const MaskDef> mask;
  std::vector<std::shared_ptr<const Node>> children;
  std::shared_ptr<const Shape> shape;  // kShape
  std::vector<TextRun> text;           // kText
  bool has_viewport_clip = false;      // nested svg / symbol with overflow hidden
  Box viewport_clip;
};

struct ClipPath {
  Units units = Units::kUserSpace;
  Matrix transform;
  std::vector<std::shared_ptr<const Node>> children;  // shapes (with their clip-rule as even_odd)
  std::shared_ptr<const ClipPath> clip;               // clip-path on the clipPath itself
};

struct MaskDef {
  Units units = Units::kObjectBoundingBox;      // maskUnits
  Units content_units = Units::kUserSpace;      // maskContentUnits
  double x = -0.1, y = -0.1, w = 1.2, h = 1.2;  // region in `units`
  bool x_pct = true;
  bool alpha = false;  // mask-type alpha
  std::shared_ptr<const Node> content;
};

struct ViewBox {
  double x = 0, y = 0, w = 0, h = 0;
  bool Valid() const { return w > 0 && h > 0; }
};

// preserveAspectRatio: alignment factors 0, 0.5 or 1 per axis.
struct AspectRatio {
  double ax = 0.5, ay = 0.5;
  bool slice = false;
  bool none = false;
};

// The viewBox-to-viewport transform for a box of `w` × `h`.
Matrix ViewTransform(const ViewBox& vb, const AspectRatio& par, double x, double y, double w,
                     double h);

}  // namespace weft::svg
