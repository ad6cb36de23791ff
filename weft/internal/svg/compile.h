// The compiler: from the XML tree and style sheet to the node tree of a Doc.
#pragma once

#include <set>
#include <string>

#include "base/error.h"
#include "weft/internal/svg/css.h"
#include "weft/internal/svg/doc.h"
#include "weft/internal/svg/xml.h"

namespace weft::svg {

struct CompileOptions {
  const StyleSheet* sheet = nullptr;  // null: presentation and style attributes only
  bool dark = false;                  // the pass for dark colour schemes
  bool basic = false;                 // no text and no markers
};

// Compiles `xml` into `doc` (root or dark tree, viewport, flags) and adds the
// names of ignored elements and properties to `unsupported`. Answers a null
// error on success.
base::Error CompileDoc(const XmlDoc& xml, const CompileOptions& options, Doc* doc,
                       std::set<std::string>* unsupported);

// The whole parse behind Parse and ParseBasic, without std::expected (the
// fuzz target's compiler cannot instantiate it). Null error on success.
base::Error ParseDoc(std::string_view src, bool basic, Doc* out);

// Parses a preserveAspectRatio value; false when invalid.
bool ParseAspectRatio(std::string_view s, AspectRatio* out);

}  // namespace weft::svg
