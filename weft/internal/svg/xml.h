// The XML front end: reads a document into a flat tree of elements and text.
// Only what SVG needs: elements, attributes, character data (with entity and
// character references, CDATA), comments, processing instructions and a
// DOCTYPE whose internal subset may declare simple text entities.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace weft::svg {

struct XmlNode {
  // Local name for SVG elements; "#text" for character data; a name of a
  // foreign namespace keeps its "{uri}" prefix so nothing mistakes it for SVG.
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;  // character data of "#text" nodes
  int parent = -1;
  std::vector<int> children;

  bool IsText() const { return name == "#text"; }
  // Attribute value or nullptr.
  const std::string* Attr(std::string_view key) const;
};

struct XmlDoc {
  std::vector<XmlNode> nodes;  // nodes[0] is a synthetic document node
};

// Reads `src`; byte encodings other than UTF-8 (Latin-1, Windows-1252) are
// converted to UTF-8 first. Answers a null error on success, else the first
// syntax problem.
base::Error ReadXml(std::string_view src, XmlDoc* out);

}  // namespace weft::svg
