/*
 * Turns SVG source into a compiled Doc. It reads the XML, gathers the style sheets unless basic is
 * set, and compiles the tree. When the sheet has colour-scheme rules it compiles a second time
 * with dark set. Both passes add to one sorted set of unsupported features, which becomes the
 * Doc's list.
 */
#include <set>

#include "weft/internal/svg/compile.h"
#include "weft/internal/svg/css.h"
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

}  // namespace

base::Error ParseDoc(std::string_view src, bool basic, Doc* out) {
  XmlDoc xml;
  if (base::Error err = ReadXml(src, &xml); !err.IsNull()) return base::Wrap("svg: ", err);
  StyleSheet sheet;
  if (!basic) collectSheets(xml, &sheet);
  Doc doc;
  std::set<std::string> unsupported;
  CompileOptions opt;
  opt.sheet = basic ? nullptr : &sheet;
  opt.basic = basic;
  if (base::Error err = CompileDoc(xml, opt, &doc, &unsupported); !err.IsNull()) return err;
  // The second pass fills the same Doc. The tests expect root to keep the light colours and dark
  // to hold the dark ones.
  if (!basic && sheet.scheme_dependent) {
    opt.dark = true;
    if (base::Error err = CompileDoc(xml, opt, &doc, &unsupported); !err.IsNull()) return err;
  }
  doc.unsupported.assign(unsupported.begin(), unsupported.end());
  *out = std::move(doc);
  return {};
}

}  // namespace weft::svg
