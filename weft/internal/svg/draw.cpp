/*
 * Draws a Doc onto an image through a Renderer acquired for the call and released after it. Draw
 * and DrawRotated only build the user-space to image matrix for DrawTransformed.
 */
#include "weft/internal/scene/affine.h"
#include "weft/internal/svg/doc.h"
#include "weft/internal/svg/render.h"

namespace weft::svg {

void Doc::DrawTransformed(const Image& image, const Matrix& m, Color current_color, bool use_dark,
                          Fonts* fonts) const {
  // Falls back to the light tree when no dark tree exists.
  const Node* tree = (use_dark && dark) ? dark.get() : root.get();
  if (!tree || image.width <= 0 || image.height <= 0) return;
  std::unique_ptr<Renderer> r = Renderer::Acquire();
  r->Draw(*tree, image, m, current_color, fonts);
  Renderer::Release(std::move(r));
}

void Doc::Draw(const Image& image, Color current_color, bool ignore_aspect, bool use_dark,
               Fonts* fonts) const {
  AspectRatio fit = par;
  if (ignore_aspect) fit.none = true;
  DrawTransformed(image, ViewTransform(view, fit, 0, 0, image.width, image.height), current_color,
                  use_dark, fonts);
}

void Doc::DrawRotated(const Image& image, double width, double height, double degrees,
                      Color current_color, bool ignore_aspect, bool use_dark, Fonts* fonts) const {
  if (!(width > 0) || !(height > 0)) return;
  AspectRatio fit = par;
  if (ignore_aspect) fit.none = true;
  // The rotation the scene uses, so quarter turns stay exact.
  scene::Affine rot = scene::Rotation(degrees);
  Matrix r{rot.a(), rot.Set ? rot.B : 0.0, rot.Set ? rot.C : 0.0, rot.d(), 0, 0};
  // Read right to left: fit the view into a width × height box at the origin, centre the box on
  // the origin, rotate, then move it to the image centre. With 10 × 20 in a 100 × 100 image and no
  // rotation, the box covers x 45–55, y 40–60.
  Matrix m = Matrix::Translate(image.width / 2.0, image.height / 2.0) * r *
             Matrix::Translate(-width / 2, -height / 2) *
             ViewTransform(view, fit, 0, 0, width, height);
  DrawTransformed(image, m, current_color, use_dark, fonts);
}

}  // namespace weft::svg
