#include "weft/internal/svg/doc.h"

#include <set>

#include "weft/internal/scene/affine.h"
#include "weft/internal/svg/compile.h"
#include "weft/internal/svg/css.h"
#include "weft/internal/svg/render.h"
#include "weft/internal/svg/xml.h"

namespace weft::svg {
namespace {

// Text of `style` elements of type text/css (or without a type).
void collectSheets(const XmlDoc& xml, StyleSheet* sheet) {
  for (size_t i = 1; i < xml.nodes.size(); ++i) {
    const XmlNode& n = xml.nodes[i];
    if (n.name != "style") continue;
    if (const std::string* type = n.Attr("type")) {
      std::string_view t = Trim(*type);
      if (!t.empty() && t != "text/css") continue;
    }
    std::string css;
    for (int c : n.children)
      if (xml.nodes[c].IsText()) css += xml.nodes[c].text;
    ParseStyleSheet(css, sheet);
  }
}

base::Result<Doc> parse(std::string_view src, bool basic) {
  base::Result<XmlDoc> xml = ReadXml(src);
  if (!xml) return base::Fail(base::Wrap("svg: ", xml.error()));
  StyleSheet sheet;
  if (!basic) collectSheets(*xml, &sheet);
  Doc doc;
  std::set<std::string> unsupported;
  CompileOptions opt;
  opt.sheet = basic ? nullptr : &sheet;
  opt.basic = basic;
  if (auto st = CompileDoc(*xml, opt, &doc, &unsupported); !st) return base::Fail(st.error());
  if (!basic && sheet.scheme_dependent) {
    opt.dark = true;
    if (auto st = CompileDoc(*xml, opt, &doc, &unsupported); !st) return base::Fail(st.error());
  }
  doc.unsupported.assign(unsupported.begin(), unsupported.end());
  return doc;
}

}  // namespace

base::Result<Doc> Parse(std::string_view src) { return parse(src, false); }
base::Result<Doc> ParseBasic(std::string_view src) { return parse(src, true); }

void Doc::DrawTransformed(const Image& image, const Matrix& m, Color current_color, bool use_dark,
                          Fonts* fonts) const {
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
  // The same rotation matrix the scene uses, so quarter turns stay exact.
  scene::Affine rot = scene::Rotation(degrees);
  Matrix r{rot.a(), rot.Set ? rot.B : 0.0, rot.Set ? rot.C : 0.0, rot.d(), 0, 0};
  Matrix m = Matrix::Translate(image.width / 2.0, image.height / 2.0) * r *
             Matrix::Translate(-width / 2, -height / 2) *
             ViewTransform(view, fit, 0, 0, width, height);
  DrawTransformed(image, m, current_color, use_dark, fonts);
}

}  // namespace weft::svg
