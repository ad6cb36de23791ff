/*
 * Makes and keeps the reduced, blurred pictures that stand in for image ops with a blur. BlurImage
 * renders the op's visible device box unblurred into a scratch image and shrinks and blurs it with
 * BlurDown. BlurredImageOp builds the plain op that draws that picture back over the same box, so
 * both must get the same target size and op. BlurredPictures::Update walks a frame's ops, and
 * picture keys each blurred op by its source id and occurrence count, reusing a slot's picture
 * while nothing that shapes its pixels changed and dropping slots no op reached this frame.
 */
#include "weft/internal/raster/blurred_image.h"

#include <algorithm>
#include <utility>

#include "weft/internal/raster/backdrop.h"
#include "weft/internal/raster/image.h"
#include "weft/internal/raster/worker.h"

namespace weft::raster {

bool IsBlurredImage(const scene::Op& op) {
  return op.Kind == scene::kImage && op.Blur > 0 && op.Image != nullptr;
}

scene::IRect BlurredImageBox(int64_t w, int64_t h, const scene::Op& op) {
  return scene::ImageArea(w, h, op.Transform.Bounds(op.Rect));
}

std::shared_ptr<scene::Image> BlurImage(int64_t w, int64_t h, const scene::Op& op) {
  const scene::IRect box = BlurredImageBox(w, h, op);
  if (box.Empty()) return nullptr;
  // Only the factor and radius taken from the blur are used from this backdrop; the area handed to
  // BlurDown below is the whole scratch image.
  const scene::Backdrop bd = scene::BackdropOf(w, h, scene::Rect{}, op.Blur);
  // 1. The visible part, drawn unblurred at device resolution. Opacity and
  // tint are left to the final draw, which applies them once.
  OwnedImage full(box.X1 - box.X0, box.Y1 - box.Y0);
  scene::Scene one;
  one.Width = full.image.W;
  one.Height = full.image.H;
  scene::Op plain = op;
  plain.Blur = 0;
  plain.Opacity = 1;
  plain.Color = {};
  // Shifts the op after its own transform so the box's top-left corner lands on the scratch
  // image's origin, making the scratch exactly the box.
  plain.Transform = scene::Affine::Translate(-float(box.X0), -float(box.Y0)).Mul(op.Transform);
  one.Ops.push_back(std::move(plain));
  const scene::IRect all{0, 0, full.image.W, full.image.H};
  Worker worker;
  worker.Render(full.image, one, {}, {}, all, 0, 1, true);
  // 2. Reduced by averaging f × f blocks and blurred.
  scene::BackdropPixels small;
  BlurDown(full.image, all, bd, small);
  auto img = std::make_shared<scene::Image>();
  img->W = small.W;
  img->H = small.H;
  img->Pix = std::move(small.Pix);
  return img;
}

scene::Op BlurredImageOp(int64_t w, int64_t h, const scene::Op& op,
                         std::shared_ptr<scene::Image> picture) {
  const scene::IRect box = BlurredImageBox(w, h, op);
  // The same factor BlurImage reduced by, so Src below spans the reduced picture.
  const float f = float(scene::BackdropOf(w, h, scene::Rect{}, op.Blur).Down);
  scene::Op plain = op;
  plain.Blur = 0;
  // The picture already holds the transformed, cut pixels, so it is placed untransformed on the
  // device box.
  plain.Transform = scene::Affine{};
  plain.Rect =
      scene::Rect{float(box.X0), float(box.Y0), float(box.X1 - box.X0), float(box.Y1 - box.Y0)};
  plain.Radii = {};
  // Exact, not rounded: a box 101 wide at f = 2 gives a source 50.5 wide, the half covering the
  // partial last block.
  plain.Src = scene::Rect{0, 0, plain.Rect.W / f, plain.Rect.H / f};
  plain.Image = std::move(picture);
  return plain;
}

namespace {

// Whether a picture made for `a` also serves `b`: the same placement and
// sampling of the source (opacity and tint apply when drawing).
bool samePicture(const scene::Op& a, const scene::Op& b) {
  return a.Rect == b.Rect && a.Transform == b.Transform && a.Radii == b.Radii &&
         a.Continuous == b.Continuous && a.Src == b.Src && a.Grayscale == b.Grayscale &&
         a.Pixelated == b.Pixelated && a.Blur == b.Blur;
}

}  // namespace

void BlurredPictures::Update(int64_t w, int64_t h, const scene::Scene& s,
                             std::span<const scene::IRect> bounds,
                             std::span<const scene::IRect> areas,
                             std::vector<std::shared_ptr<scene::Image>>& pictures) {
  // The frame counter marks which slots this frame reached, so the rest can be dropped at the end.
  frame_++;
  width_ = w, height_ = h;
  // Occurrence counts restart each frame, so the nth op showing an image finds the same slot as it
  // did last frame.
  occurrences_.clear();
  pictures.assign(s.Ops.size(), nullptr);
  for (size_t i = 0; i < s.Ops.size(); i++) {
    if (!IsBlurredImage(s.Ops[i])) continue;
    // Ops with no bounds entry count as drawn; the others only if their bounds overlap a redrawn
    // area.
    const bool drawn = i >= bounds.size() ||
                       std::any_of(areas.begin(), areas.end(),
                                   [&](const scene::IRect& a) { return bounds[i].Overlaps(a); });
    pictures[i] = picture(s.Ops[i], drawn);
  }
  std::erase_if(slots_, [&](const auto& kv) { return kv.second.seen != frame_; });
}

std::shared_ptr<scene::Image> BlurredPictures::picture(const scene::Op& op, bool drawn) {
  const scene::Image& src = *op.Image;
  // Two ops showing image 7 use the keys (7, 0) and (7, 1); a new key makes an empty slot.
  slot& s = slots_[{src.id, occurrences_[src.id]++}];
  s.seen = frame_;
  const bool same = s.picture && s.version == src.version && s.width == width_ &&
                    s.height == height_ && samePicture(s.from, op);
  if (same) return s.picture;
  // The outdated picture stays in the slot, so a later frame that redraws the op still compares
  // against it and gives the remake the next version.
  if (!drawn) return nullptr;
  std::shared_ptr<scene::Image> picture = BlurImage(width_, height_, op);
  if (!picture) return nullptr;
  // The id is taken once per slot and kept across remakes, while versions count 1, 2, … from the
  // previous picture.
  if (s.id == 0) s.id = scene::NextImageID();
  picture->id = s.id;
  picture->version = s.picture ? s.picture->version + 1 : 1;
  picture->PixVersion = picture->version;
  s.picture = picture;
  s.from = op;
  // samePicture never compares the image pointer, and the source's version is stored separately.
  s.from.Image = nullptr;
  s.version = src.version;
  s.width = width_;
  s.height = height_;
  return picture;
}

void BlurredPictures::Clear() {
  slots_.clear();
  occurrences_.clear();
}

}  // namespace weft::raster
