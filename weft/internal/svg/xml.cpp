/*
 * Parses XML text into an XmlDoc: a flat vector of nodes linked by parent index and child index
 * lists, with node 0 as the document root. ReadXml strips a byte order mark and converts Latin-1
 * or Windows-1252 input to UTF-8, then runs a single-pass Reader over the text. The Reader keeps a
 * cursor, the current parent node, a stack of open raw tag names for matching end tags, namespace
 * bindings with per-element marks for scoping, and the DOCTYPE's entities, which decode expands.
 * Any error stops parsing at once and reports the cursor's line.
 */
#include "weft/internal/svg/xml.h"

#include <cstring>
#include <map>

#include "base/utf.h"

namespace weft::svg {

// Linear scan in document order, so with duplicate keys the first wins; the pointer stays valid
// only while attrs is not modified.
const std::string* XmlNode::Attr(std::string_view key) const {
  for (const auto& [k, v] : attrs)
    if (k == key) return &v;
  return nullptr;
}

namespace {

constexpr std::string_view kSvgNs = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNs = "http://www.w3.org/1999/xlink";
// Entity text substituted into one document is bounded so that entity tricks
// cannot blow a small file up into gigabytes.
constexpr size_t kMaxEntityOutput = 1 << 22;

// Windows-1252 code points for bytes 0x80..0x9f (0 = undefined, kept as Latin-1).
constexpr char16_t kCp1252[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                  0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// Each byte is taken as a code point; with cp1252 set, bytes 0x80..0x9f whose table entry is
// nonzero take that entry instead. Every code point is re-encoded as UTF-8, so the reserve is only
// a lower bound.
std::string toUtf8(std::string_view s, bool cp1252) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char ch : s) {
    char32_t cp = ch;
    if (cp1252 && ch >= 0x80 && ch < 0xa0 && kCp1252[ch - 0x80]) cp = kCp1252[ch - 0x80];
    base::AppendUtf8(out, cp);
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A name is any run of bytes up to a delimiter, so ':' and non-ASCII bytes pass and no XML name
// rules are checked.
bool isNameChar(char c) {
  return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'' &&
         c != '\0';
}

// Used once: Run, then Error on failure or Take on success, which moves the document out.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // False on a syntax error, described by Error().
  bool Run();
  const base::Error& Error() const { return err_; }
  XmlDoc Take() { return std::move(doc_); }

 private:
  // Counts newlines before the cursor, so the line is where parsing stopped, which can lie past
  // the start of the faulty construct. Returning false lets callers write return fail(...).
  bool fail(std::string msg) {
    int line = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == '\n';
    err_ = base::Error::New("XML syntax error on line " + std::to_string(line) + ": " + msg);
    return false;
  }
  // substr shortens the view near the end, so a pattern longer than the remaining text compares
  // unequal.
  bool startsWith(std::string_view t) const { return s_.substr(pos_, t.size()) == t; }
  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }
  // May return an empty view when the cursor sits on a delimiter; callers that need a name treat
  // that as an error.
  std::string_view name() {
    size_t b = pos_;
    while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
    return s_.substr(b, pos_ - b);
  }
  bool decode(std::string_view raw, std::string& out);
  bool doctype();
  bool startTag();
  bool endTag();
  void addText(std::string text);
  std::string resolve(std::string_view qname, bool element);

  std::string_view s_;
  size_t pos_ = 0;
  XmlDoc doc_;
  base::Error err_;
  // Index of the node receiving new children and text; 0 means no element is open.
  int cur_ = 0;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> entities_;
  // Running total of substituted entity text across the whole document, DOCTYPE values included.
  size_t entity_bytes_ = 0;
  // Namespace bindings in scope: (prefix, uri, depth of the declaring element).
  std::vector<std::pair<std::string, std::string>> ns_;
  // Size of ns_ before each open element's declarations; resizing back to it drops that element's
  // bindings.
  std::vector<size_t> ns_marks_;
  std::vector<std::string> open_;  // raw names, to match end tags
};

// Appends raw to out with references replaced; on error out may hold partial text. A reference
// without ';' within 64 bytes fails, such as a bare "&" in text.
bool Reader::decode(std::string_view raw, std::string& out) {
  size_t i = 0;
  while (i < raw.size()) {
    size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    size_t semi = raw.find(';', amp);
    if (semi == std::string_view::npos || semi - amp > 64) {
      return fail("invalid character entity " + std::string(raw.substr(amp, 8)));
    }
    std::string_view ent = raw.substr(amp + 1, semi - amp - 1);
    i = semi + 1;
    if (!ent.empty() && ent[0] == '#') {
      char32_t cp = 0;
      // "&#x41;" and "&#65;" both give code point 0x41; the digits must be non-empty and fit the
      // base.
      bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
      std::string_view digits = ent.substr(hex ? 2 : 1);
      bool ok = !digits.empty();
      for (char c : digits) {
        int v = (c >= '0' && c <= '9')          ? c - '0'
                : hex && (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : hex && (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                : -1;
        // Stopping once cp passes 0x10ffff keeps the next multiply from overflowing char32_t;
        // zero, surrogates and values beyond Unicode are rejected below.
        if (v < 0 || cp > 0x10ffff) {
          ok = false;
          break;
        }
        cp = cp * (hex ? 16 : 10) + v;
      }
      if (!ok || cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
        return fail("invalid character entity &" + std::string(ent) + ";");
      }
      base::AppendUtf8(out, cp);
      continue;
    }
    if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "amp")
      out += '&';
    else if (ent == "apos")
      out += '\'';
    else if (ent == "quot")
      out += '"';
    else if (auto it = entities_.find(ent); it != entities_.end()) {
      // Every use counts, so one large value used often hits the cap: a 1 MiB entity referenced
      // five times passes the 4 MiB limit.
      entity_bytes_ += it->second.size();
      if (entity_bytes_ > kMaxEntityOutput) return fail("entity expansion too large");
      out += it->second;  // one level only: entity values are not re-expanded
    } else {
      return fail("invalid character entity &" + std::string(ent) + ";");
    }
  }
  return true;
}

// Skips the DOCTYPE, recording general entities with quoted values from its internal subset and
// passing over external identifiers and other declarations. Values are decoded when declared, so
// they may use character references and entities declared before them.
bool Reader::doctype() {
  // <!DOCTYPE name ... [ internal subset ]>
  pos_ += 9;
  // Quoted identifiers are skipped whole so a '[' or '>' inside one does not end the scan; an
  // unterminated quote stops here and the closing '>' search below decides.
  while (pos_ < s_.size() && s_[pos_] != '[' && s_[pos_] != '>') {
    if (s_[pos_] == '"' || s_[pos_] == '\'') {
      size_t end = s_.find(s_[pos_], pos_ + 1);
      if (end == std::string_view::npos) break;
      pos_ = end;
    }
    ++pos_;
  }
  if (pos_ < s_.size() && s_[pos_] == '[') {
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != ']') {
      if (startsWith("<!--")) {
        size_t end = s_.find("-->", pos_ + 4);
        if (end == std::string_view::npos) return fail("unexpected EOF");
        pos_ = end + 3;
      } else if (startsWith("<!ENTITY")) {
        pos_ += 8;
        skipSpace();
        bool parameter = pos_ < s_.size() && s_[pos_] == '%';
        if (parameter) ++pos_, skipSpace();
        std::string key(name());
        skipSpace();
        if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
          char q = s_[pos_];
          size_t end = s_.find(q, pos_ + 1);
          if (end == std::string_view::npos) return fail("unexpected EOF");
          std::string value;
          if (!decode(s_.substr(pos_ + 1, end - pos_ - 1), value)) return false;
          // The first declaration of a name wins; parameter entities are read but never stored.
          if (!parameter && !entities_.contains(key)) entities_[key] = std::move(value);
          pos_ = end + 1;
        }
        // Anything between the value and '>' is skipped; a declaration with no quoted value stores
        // nothing.
        size_t end = s_.find('>', pos_);
        if (end == std::string_view::npos) return fail("unexpected EOF");
        pos_ = end + 1;
      } else if (s_[pos_] == '"' || s_[pos_] == '\'') {
        size_t end = s_.find(s_[pos_], pos_ + 1);
        if (end == std::string_view::npos) return fail("unexpected EOF");
        pos_ = end + 1;
      } else {
        // Other declarations and text inside the subset are stepped over byte by byte, with quoted
        // literals skipped whole above.
        ++pos_;
      }
    }
    if (pos_ >= s_.size()) return fail("unexpected EOF");
    ++pos_;
  }
  // After the subset's ']', anything up to the next '>' is skipped.
  size_t end = s_.find('>', pos_);
  if (end == std::string_view::npos) return fail("unexpected EOF");
  pos_ = end + 1;
  return true;
}

// Uses the innermost binding of the prefix: SVG-namespace names lose their prefix, XLink names
// become "xlink:local", foreign elements become "{uri}local" or "{prefix}local" when unbound, and
// other attributes keep their qname. Unprefixed names return as they are, so a default xmlns is
// never consulted.
std::string Reader::resolve(std::string_view qname, bool element) {
  size_t colon = qname.find(':');
  if (colon == std::string_view::npos) return std::string(qname);
  std::string_view prefix = qname.substr(0, colon), local = qname.substr(colon + 1);
  if (prefix == "xml" || prefix == "xmlns") return std::string(qname);
  std::string_view uri;
  for (auto it = ns_.rbegin(); it != ns_.rend(); ++it) {
    if (it->first == prefix) {
      uri = it->second;
      break;
    }
  }
  if (uri == kSvgNs) return std::string(local);
  // An unbound "xlink" prefix is still treated as XLink.
  if (uri == kXlinkNs || (uri.empty() && prefix == "xlink")) return "xlink:" + std::string(local);
  if (element) return "{" + std::string(uri.empty() ? prefix : uri) + "}" + std::string(local);
  return std::string(qname);
}

// Text next to earlier text, such as character data followed by a CDATA section, merges into one
// node.
void Reader::addText(std::string text) {
  XmlNode& parent = doc_.nodes[cur_];
  if (!parent.children.empty() && doc_.nodes[parent.children.back()].IsText()) {
    doc_.nodes[parent.children.back()].text += text;
    return;
  }
  XmlNode n;
  n.name = "#text";
  n.text = std::move(text);
  n.parent = cur_;
  int id = static_cast<int>(doc_.nodes.size());
  doc_.nodes.push_back(std::move(n));
  doc_.nodes[cur_].children.push_back(id);
}

// The whole tag is read before namespace state changes, because an element's xmlns declarations
// apply to its own name and attributes. Duplicate attribute names are kept.
bool Reader::startTag() {
  ++pos_;
  std::string_view raw = name();
  if (raw.empty()) return fail("expected element name after <");
  std::vector<std::pair<std::string, std::string>> raw_attrs;
  bool self_close = false;
  for (;;) {
    skipSpace();
    if (pos_ >= s_.size()) return fail("unexpected EOF");
    if (s_[pos_] == '>') {
      ++pos_;
      break;
    }
    if (startsWith("/>")) {
      pos_ += 2;
      self_close = true;
      break;
    }
    std::string_view key = name();
    if (key.empty()) return fail("expected attribute name in element");
    skipSpace();
    if (pos_ >= s_.size() || s_[pos_] != '=') {
      return fail("attribute name without = in element");
    }
    ++pos_;
    skipSpace();
    if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
      return fail("unquoted or missing attribute value in element");
    }
    char q = s_[pos_];
    size_t end = s_.find(q, pos_ + 1);
    if (end == std::string_view::npos) return fail("unexpected EOF");
    std::string value;
    std::string_view v = s_.substr(pos_ + 1, end - pos_ - 1);
    // A literal '<' inside a value is a syntax error, checked before references are decoded.
    if (v.find('<') != std::string_view::npos) return fail("unescaped < in attribute");
    if (!decode(v, value)) return false;
    // Attribute values normalise white space characters to blanks.
    for (char& c : value)
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    pos_ = end + 1;
    raw_attrs.emplace_back(std::string(key), std::move(value));
  }
  // The mark lets endTag, or the self-closing branch below, drop exactly this element's bindings.
  ns_marks_.push_back(ns_.size());
  for (const auto& [k, v] : raw_attrs) {
    // Later bindings of a prefix shadow earlier ones because resolve searches from the back.
    if (k.starts_with("xmlns:")) ns_.emplace_back(k.substr(6), v);
  }
  XmlNode n;
  n.name = resolve(raw, true);
  n.parent = cur_;
  for (auto& [k, v] : raw_attrs) {
    // Namespace declarations are consumed here and never appear in attrs.
    if (k == "xmlns" || k.starts_with("xmlns:")) continue;
    n.attrs.emplace_back(resolve(k, false), std::move(v));
  }
  int id = static_cast<int>(doc_.nodes.size());
  doc_.nodes.push_back(std::move(n));
  doc_.nodes[cur_].children.push_back(id);
  // A self-closing element gets no children, so its scope ends at once and cur_ stays on the
  // parent.
  if (self_close) {
    ns_.resize(ns_marks_.back());
    ns_marks_.pop_back();
  } else {
    open_.emplace_back(raw);
    cur_ = id;
  }
  return true;
}

// Blanks may only come before '>'. Raw names must match byte for byte, so "</svg:rect>" cannot
// close "<rect>" even when both resolve alike.
bool Reader::endTag() {
  pos_ += 2;
  std::string_view raw = name();
  skipSpace();
  if (pos_ >= s_.size() || s_[pos_] != '>') return fail("invalid characters in end tag");
  ++pos_;
  if (open_.empty()) return fail("unexpected end element </" + std::string(raw) + ">");
  if (open_.back() != raw) {
    return fail("element <" + open_.back() + "> closed by </" + std::string(raw) + ">");
  }
  open_.pop_back();
  ns_.resize(ns_marks_.back());
  ns_marks_.pop_back();
  cur_ = doc_.nodes[cur_].parent;
  return true;
}

// Dispatches on what starts at the cursor; "<!--", "<![CDATA[" and "<!DOCTYPE" are tried before
// the generic "<!", and "</" before a start tag.
bool Reader::Run() {
  doc_.nodes.emplace_back();
  doc_.nodes[0].name = "#document";
  while (pos_ < s_.size()) {
    if (s_[pos_] != '<') {
      size_t end = s_.find('<', pos_);
      if (end == std::string_view::npos) end = s_.size();
      std::string_view raw = s_.substr(pos_, end - pos_);
      pos_ = end;
      if (cur_ == 0) continue;  // text outside the root element is ignored
      std::string text;
      if (!decode(raw, text)) return false;
      addText(std::move(text));
    } else if (startsWith("<!--")) {
      size_t end = s_.find("-->", pos_ + 4);
      if (end == std::string_view::npos) return fail("unexpected EOF in comment");
      pos_ = end + 3;
    } else if (startsWith("<![CDATA[")) {
      size_t end = s_.find("]]>", pos_ + 9);
      if (end == std::string_view::npos) return fail("unexpected EOF in CDATA section");
      // CDATA goes in verbatim without reference decoding, and is dropped outside the root like
      // other text.
      if (cur_ != 0) addText(std::string(s_.substr(pos_ + 9, end - pos_ - 9)));
      pos_ = end + 3;
    } else if (startsWith("<?")) {
      size_t end = s_.find("?>", pos_ + 2);
      if (end == std::string_view::npos) return fail("unexpected EOF");
      pos_ = end + 2;
    } else if (startsWith("<!DOCTYPE")) {
      if (!doctype()) return false;
    } else if (startsWith("<!")) {
      // Other markup declarations are skipped up to the next '>'.
      size_t end = s_.find('>', pos_);
      if (end == std::string_view::npos) return fail("unexpected EOF");
      pos_ = end + 1;
    } else if (startsWith("</")) {
      if (!endTag()) return false;
    } else {
      if (!startTag()) return false;
    }
  }
  // Unclosed elements at end of input fail; input with no element at all succeeds with only node
  // 0.
  if (!open_.empty()) return fail("unexpected EOF");
  return true;
}

// The encoding named in the XML declaration, lower-cased; empty when absent.
std::string declaredEncoding(std::string_view s) {
  // Only a declaration at offset 0 counts; encoding='ISO-8859-1' gives "iso-8859-1".
  if (!s.starts_with("<?xml")) return "";
  size_t end = s.find("?>");
  if (end == std::string_view::npos) return "";
  std::string_view decl = s.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return "";
  size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return "";
  size_t qe = decl.find(decl[q], q + 1);
  if (qe == std::string_view::npos) return "";
  return base::AsciiLower(decl.substr(q + 1, qe - q - 1));
}

}  // namespace

base::Error ReadXml(std::string_view src, XmlDoc* out) {
  // Drops a UTF-8 byte order mark so the declaration check sees "<?xml" at offset 0.
  if (src.starts_with("\xEF\xBB\xBF")) src.remove_prefix(3);
  std::string enc = declaredEncoding(src);
  // Owns the converted text; Reader only holds a view into it, and Take copies everything into
  // owned strings before it goes away.
  std::string converted;
  if (enc == "iso-8859-1" || enc == "latin1" || enc == "latin-1") {
    converted = toUtf8(src, false);
    src = converted;
  } else if (enc == "windows-1252" || enc == "cp1252") {
    converted = toUtf8(src, true);
    src = converted;
  } else if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "us-ascii" &&
             enc != "ascii") {
    // Unlisted encodings fail before parsing, while UTF-8 text is used as given without
    // validation.
    return base::Error::New("xml: encoding \"" + enc + "\" is not supported");
  }
  Reader reader(src);
  if (!reader.Run()) return reader.Error();
  *out = reader.Take();
  // *out is written only on success; on failure it keeps its old contents.
  return {};
}

}  // namespace weft::svg
