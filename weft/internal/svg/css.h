// Style sheets of `style` elements: rules with compound selectors joined by
// descendant and child combinators, media rules (including the colour-scheme
// preference), and declaration blocks shared with `style` attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "weft/internal/svg/xml.h"

namespace weft::svg {

struct Declaration {
  std::string name;  // lower case
  std::string value;
  bool important = false;
};

struct Compound {
  std::string type;  // empty for the universal selector
  std::string id;
  std::vector<std::string> classes;
  bool never = false;  // holds a pseudo-class that never matches a static picture
};

struct Selector {
  std::vector<Compound> parts;    // left to right
  std::vector<char> combinators;  // between parts: ' ' descendant, '>' child
  int specificity = 0;
};

struct Rule {
  std::vector<Selector> selectors;
  std::vector<Declaration> decls;
  bool light = true, dark = true;  // media conditions hold in the light / dark pass
};

struct StyleSheet {
  std::vector<Rule> rules;  // in document order
  bool scheme_dependent = false;
};

// Parses CSS text (comments removed) and appends its rules.
void ParseStyleSheet(std::string_view css, StyleSheet* sheet);
// Parses "name: value; …" as found in a `style` attribute or a rule body.
std::vector<Declaration> ParseDeclarations(std::string_view block);
// True when `sel` matches element `node` of `doc`.
bool Matches(const Selector& sel, const XmlDoc& doc, int node);

}  // namespace weft::svg
