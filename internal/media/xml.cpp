// XML for the update service: a whole-document decoder into a small element
// tree, the tolerant walk over the update fragments the service embeds as
// text, and text escaping for the envelopes we build. Names are matched by
// their local part; prefixes are dropped rather than resolved, because the
// service's fragments use prefixes they do not always declare.
#include <expat.h>

#include <cstdio>

#include "base/utf.h"
#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

std::string_view localName(const XML_Char* name) {
  std::string_view n(name);
  if (auto colon = n.rfind(':'); colon != std::string_view::npos) n.remove_prefix(colon + 1);
  return n;
}

struct Parser {
  XML_Parser p;
  Parser() : p(XML_ParserCreate("UTF-8")) {
    if (p == nullptr) base::Panic("media: out of memory creating the XML parser");
  }
  ~Parser() { XML_ParserFree(p); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

// Feeds the text in pieces small enough for expat's int lengths.
XML_Status parseAll(XML_Parser p, std::string_view text) {
  constexpr size_t kPiece = 1 << 20;
  do {
    size_t n = std::min(text.size(), kPiece);
    XML_Status st = XML_Parse(p, text.data(), static_cast<int>(n), n == text.size());
    if (st != XML_STATUS_OK) return st;
    text.remove_prefix(n);
  } while (!text.empty());
  return XML_STATUS_OK;
}

struct TreeBuilder {
  XML_Parser parser;
  std::vector<XmlNode> stack;
  XmlNode root;
  bool done = false;
};

void XMLCALL treeStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* b = static_cast<TreeBuilder*>(data);
  b->stack.push_back(XmlNode{std::string(localName(name)), {}, {}});
}

void XMLCALL treeEnd(void* data, const XML_Char*) {
  auto* b = static_cast<TreeBuilder*>(data);
  XmlNode node = std::move(b->stack.back());
  b->stack.pop_back();
  if (b->stack.empty()) {
    // Only the root element is decoded; whatever follows it is not read.
    b->root = std::move(node);
    b->done = true;
    XML_StopParser(b->parser, XML_FALSE);
    return;
  }
  b->stack.back().children.push_back(std::move(node));
}

void XMLCALL treeText(void* data, const XML_Char* s, int len) {
  auto* b = static_cast<TreeBuilder*>(data);
  if (!b->stack.empty()) b->stack.back().text.append(s, static_cast<size_t>(len));
}

struct Walker {
  const std::function<void(std::string_view, const std::map<std::string, std::string>&)>* fn;
};

void XMLCALL walkStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* w = static_cast<Walker*>(data);
  std::map<std::string, std::string> m;
  for (size_t i = 0; attrs[i] != nullptr && attrs[i + 1] != nullptr; i += 2) {
    m[std::string(localName(attrs[i]))] = attrs[i + 1];
  }
  (*w->fn)(localName(name), m);
}

bool inXMLCharRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
}

void collect(const XmlNode& node, std::span<const std::string_view> path,
             std::vector<const XmlNode*>& out) {
  if (path.empty()) {
    out.push_back(&node);
    return;
  }
  for (const auto& c : node.children) {
    if (c.name == path.front()) collect(c, path.subspan(1), out);
  }
}

}  // namespace

std::vector<const XmlNode*> XmlNode::Find(std::initializer_list<std::string_view> path) const {
  std::vector<const XmlNode*> out;
  collect(*this, std::span<const std::string_view>(path.begin(), path.size()), out);
  return out;
}

std::string XmlNode::ChildText(std::string_view child) const {
  for (const auto& c : children) {
    if (c.name == child) return c.text;
  }
  return "";
}

base::Result<XmlNode> decodeXML(std::string_view doc) {
  Parser parser;
  TreeBuilder b{parser.p, {}, {}, false};
  XML_SetUserData(parser.p, &b);
  XML_SetElementHandler(parser.p, treeStart, treeEnd);
  XML_SetCharacterDataHandler(parser.p, treeText);
  XML_Status st = parseAll(parser.p, doc);
  if (b.done) return std::move(b.root);
  if (st == XML_STATUS_OK) {
    // Only reached when the input ended inside the root element.
    return base::Fail("XML syntax error: unexpected end of input");
  }
  char msg[256];
  std::snprintf(msg, sizeof msg, "XML syntax error on line %lu: %s",
                static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.p)),
                XML_ErrorString(XML_GetErrorCode(parser.p)));
  return base::Fail(msg);
}

void forEachElement(
    std::string_view fragment,
    const std::function<void(std::string_view, const std::map<std::string, std::string>&)>& fn) {
  Parser parser;
  Walker w{&fn};
  XML_SetUserData(parser.p, &w);
  XML_SetStartElementHandler(parser.p, walkStart);
  std::string doc;
  doc.reserve(fragment.size() + 7);
  doc.append("<r>").append(fragment).append("</r>");
  // Errors end the walk; what was reported before them stands.
  (void)parseAll(parser.p, doc);
}

std::string xmlEscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t r = base::DecodeUtf8(text, i);
    switch (r) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '\t':
        out += "&#x9;";
        break;
      case '\n':
        out += "&#xA;";
        break;
      case '\r':
        out += "&#xD;";
        break;
      default:
        if (inXMLCharRange(r) && !(r == 0xFFFD && i - start == 1)) {
          out.append(text.substr(start, i - start));
        } else {
          out += "\xEF\xBF\xBD";
        }
    }
  }
  return out;
}

}  // namespace lumio::media
