/*
 * Writes the layout of keyed elements as one JSON line per frame, appended to a file. line() opens
 * the frame object and lets writer walk the tree from the root in child order. writer emits an
 * object for each keyed node whose state has a key name, and passes clip, absolute and motion
 * flags down to descendants. write() adds the line end and passes the whole line to one file
 * write. fromEnvironment() and open() create the dump from an environment variable or a path, and
 * keyName() turns a printed key into its listed name.
 */
#include "weft/ui/layout_dump.h"

#include <cstdio>
#include <vector>

#include "base/file.h"
#include "base/utf.h"
#include "weft/ui/node.h"
#include "weft/ui/quote.h"
#include "weft/ui/state.h"
#include "weft/ui/transitions.h"

namespace weft::ui {
namespace {

// A JSON string: quotes, backslashes and control characters escaped, invalid
// UTF-8 replaced by U+FFFD.
void appendJSONString(std::string& out, std::string_view s) {
  out.push_back('"');
  // ASCII is handled byte by byte. Anything else goes through DecodeUtf8, which advances i past
  // the sequence.
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == '"' || c == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c < 0x20 || c == 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t cp = base::DecodeUtf8(s, i);
    // A U+FFFD that consumed only one byte marks an invalid byte and is written as encoded U+FFFD.
    // Any other sequence, including a real three-byte U+FFFD, is copied unchanged.
    if (cp == 0xFFFD && i == start + 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(s.substr(start, i - start));
    }
  }
  out.push_back('"');
}

// out collects the whole line; path holds the key names of the named ancestors; first decides
// whether a comma goes before the next element object.
struct writer {
  std::string& out;
  uint64_t focused;
  const transitionLayer* transitions;
  std::vector<std::string_view> path;
  bool first = true;

  // Always starts with a comma, because it only follows the "key" member.
  void box(const char* name, float x, float y, float w, float h) {
    out += ",\"";
    out += name;
    out += "\":[" + formatFloat(x) + "," + formatFloat(y) + "," + formatFloat(w) + "," +
           formatFloat(h) + "]";
  }

  // `clipped`: an ancestor clips; `floating` and `moving`: an unnamed
  // ancestor below the nearest named one is placed absolutely, or its box
  // is moving.
  void element(const node* n, bool clipped, bool floating, bool moving) {
    // An inherited moving flag reaches this node only when no named node lies between it and the
    // moving ancestor.
    moving = moving || (transitions != nullptr && transitions->boxMoving(n->id));
    // Returning here skips the whole subtree, not just this node.
    if (n->has(PropNoInput)) return;  // leaving, or never a target
    const bool named = n->keyed && n->st != nullptr && !n->st->keyName.empty();
    if (named) {
      path.push_back(n->st->keyName);
      if (!first) out.push_back(',');
      first = false;
      out += "{\"key\":";
      // Path ["card", "7", "title"] is joined to "card/7/title".
      std::string joined;
      for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) joined.push_back('/');
        joined.append(path[i]);
      }
      appendJSONString(out, joined);
      box("box", n->x, n->y, n->w, n->h);
      const auto& st = n->ls;
      const float top = st.pad[Edge::Top] + st.border[Edge::Top];
      const float right = st.pad[Edge::Right] + st.border[Edge::Right];
      const float bottom = st.pad[Edge::Bottom] + st.border[Edge::Bottom];
      const float left = st.pad[Edge::Left] + st.border[Edge::Left];
      // Content is emitted only when padding or border is non-zero, e.g. a 100×50 box with 7
      // left/right and 5 top/bottom gives content width 86 and height 40.
      if (top != 0 || right != 0 || bottom != 0 || left != 0) {
        box("content", n->x + left, n->y + top, n->w - left - right, n->h - top - bottom);
      }
      if (clipped) out += ",\"clipped\":true";
      if (floating || st.absolute) out += ",\"absolute\":true";
      if (moving) out += ",\"moving\":true";
      if (n->ls.kind == Kind::Text) {
        out += ",\"text\":";
        appendJSONString(out, n->st->text);
      } else if (n->ls.kind == Kind::TextInput) {
        out += ",\"text\":";
        appendJSONString(out, n->st->editorText);
      }
      if (n->has(PropChecked)) {
        out += n->extras().checked ? ",\"checked\":true" : ",\"checked\":false";
      }
      if (n->id == focused) out += ",\"focused\":true";
      out.push_back('}');
    }
    // clips passes through named nodes to all descendants. A node's own clip or scroll marks its
    // children, not itself.
    const bool clips = clipped || n->ls.clipX || n->ls.clipY || n->ls.scrollX || n->ls.scrollY;
    // floating and moving reset at a named node: it reports them for itself, and its descendants
    // do not inherit them.
    const bool floats = !named && (floating || n->ls.absolute);
    const bool moves = !named && moving;
    for (const node* k = n->first; k != nullptr; k = k->next) {
      if (!k->ls.hidden) element(k, clips, floats, moves);
    }
    // Popped after the children, so path always matches the current depth of the walk.
    if (named) path.pop_back();
  }
};

}  // namespace

std::unique_ptr<layoutDump> layoutDump::fromEnvironment() {
  const std::string path = base::Getenv("WEFT_LAYOUT_DUMP");
  // Unset and empty both yield no dump. An open failure is printed and then yields null as well.
  if (path.empty()) return nullptr;
  std::unique_ptr<layoutDump> d = open(path);
  if (!d) std::fprintf(stderr, "weft: WEFT_LAYOUT_DUMP: cannot open %s\n", quote(path).c_str());
  return d;
}

std::unique_ptr<layoutDump> layoutDump::open(const std::string& path) {
  // Append mode keeps whatever the file already held.
  base::Result<base::File> f = base::File::Open(path, base::OpenMode::kAppend);
  if (!f) return nullptr;
  return std::unique_ptr<layoutDump>(new layoutDump(std::move(*f)));
}

void layoutDump::write(const node* root, uint64_t frame, float width, float height, float scale,
                       uint64_t focused, const transitionLayer* transitions) {
  std::string l = line(root, frame, width, height, scale, focused, transitions);
  l.push_back('\n');
  // One write per line: lines of several windows never interleave.
  (void)file_.Write(l);
}

std::string layoutDump::line(const node* root, uint64_t frame, float width, float height,
                             float scale, uint64_t focused, const transitionLayer* transitions) {
  std::string out = "{\"frame\":" + std::to_string(frame) + ",\"scale\":" + formatFloat(scale) +
                    ",\"size\":[" + formatFloat(width) + "," + formatFloat(height) +
                    "],\"elements\":[";
  if (root != nullptr) {
    // Starts with an empty path and first set, so the first element gets no leading comma.
    writer w{out, focused, transitions, {}};
    w.element(root, false, false, false);
  }
  out += "]}";
  return out;
}

std::string layoutDump::keyName(std::string_view printed) {
  // Anything not wrapped in quotes, such as an int key printed as -3, is listed as printed.
  if (printed.size() < 2 || printed.front() != '"' || printed.back() != '"') {
    return std::string(printed);
  }
  // A quoted string key: undo the escapes of quotes and backslashes (the
  // keys views use are plain; other escapes stay as printed).
  std::string out;
  for (size_t i = 1; i + 1 < printed.size(); ++i) {
    // The i + 2 bound keeps the closing quote from being taken as escaped: `"a\"b"` gives a"b,
    // while the backslash in `"a\"` stays literal.
    if (printed[i] == '\\' && i + 2 < printed.size() &&
        (printed[i + 1] == '"' || printed[i + 1] == '\\')) {
      ++i;
    }
    out.push_back(printed[i]);
  }
  return out;
}

}  // namespace weft::ui
