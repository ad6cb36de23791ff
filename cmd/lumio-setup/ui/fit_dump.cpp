/*
 * Turns a layout dump back into frames for the fit rules: each JSON line becomes a shownFrame
 * whose element 0 is a synthetic client area sized from "size", followed by the dumped elements in
 * the order listed. Parents are not in the dump, so frameFromJson rebuilds them from the
 * slash-joined key paths with a stack of open ancestors. This depends on the dump listing every
 * element after its ancestors. dumpFitProblems splits a dump into lines, reads each one and runs
 * fitProblems on it. Each resulting problem is labelled with the line's "frame" value, or with its
 * line number when there is none.
 */
#include "cmd/lumio-setup/ui/fit_dump.h"

#include <nlohmann/json.hpp>

namespace lumio::setup::testing {
namespace {

using nlohmann::json;

// Accepts exactly four numbers in the order x, y, w, h. On a failure after the first element,
// `out` is left partly written.
bool readBox(const json& j, float out[4]) {
  if (!j.is_array() || j.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!j[i].is_number()) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// The client area's empty path counts as the ancestor of everything. The '/' check keeps a prefix
// sibling out: "card/opt-desktop-box" is not under "card/opt-desktop", but "card/opt-desktop/x"
// is, and no path is under itself.
bool isUnder(std::string_view path, std::string_view ancestor) {
  return ancestor.empty() || (path.size() > ancestor.size() && path.starts_with(ancestor) &&
                              path[ancestor.size()] == '/');
}

base::Result<shownFrame> frameFromJson(const json& j) {
  if (!j.is_object()) return base::Fail("not a JSON object");
  float size[4] = {0, 0, 0, 0};
  const auto sz = j.find("size");
  if (sz == j.end() || !sz->is_array() || sz->size() != 2 || !(*sz)[0].is_number() ||
      !(*sz)[1].is_number())
    return base::Fail("no client size");
  size[2] = (*sz)[0].get<float>();
  size[3] = (*sz)[1].get<float>();
  const auto els = j.find("elements");
  if (els == j.end() || !els->is_array()) return base::Fail("no element list");

  shownFrame f;
  f.W = size[2];
  f.H = size[3];
  // Empty key and path, at 0,0 with zero insets and parent -1, so top-level elements are checked
  // against the whole window.
  shownElement client;
  client.w = f.W;
  client.h = f.H;
  f.elements.push_back(client);
  // Holds the chain of indices from the client area to the last element read; each new element
  // pops entries until the top is one of its ancestors.
  std::vector<int> ancestors = {0};  // open keyed ancestors, the client area first
  for (const json& e : *els) {
    if (!e.is_object() || !e.contains("key") || !e["key"].is_string())
      return base::Fail("an element without a key");
    shownElement s;
    s.path = e["key"].get<std::string>();
    const size_t slash = s.path.rfind('/');
    s.key = slash == std::string::npos ? s.path : s.path.substr(slash + 1);
    // The key check is made on the last path segment only; the path itself keeps the raw key.
    if (!knownKey(s.key)) s.key = "?" + s.key;
    float box[4];
    // A missing "box" yields a null json, which readBox rejects.
    if (!readBox(e.value("box", json()), box)) return base::Fail("no box for " + s.path);
    s.x = box[0], s.y = box[1], s.w = box[2], s.h = box[3];
    float content[4];
    if (e.contains("content")) {
      if (!readBox(e["content"], content)) return base::Fail("a bad content box for " + s.path);
      using weft::ui::Edge;
      // The insets are the gaps between the box and the content box. For a box [20,100,520,400]
      // with content [40,120,480,360]: top 120-100=20, left 40-20=20, bottom 500-480=20, right
      // 540-520=20. Without "content" all four stay 0.
      s.inset[Edge::Top] = content[1] - s.y;
      s.inset[Edge::Left] = content[0] - s.x;
      s.inset[Edge::Bottom] = s.y + s.h - (content[1] + content[3]);
      s.inset[Edge::Right] = s.x + s.w - (content[0] + content[2]);
    }
    // Only a string "text" makes a Text element; singleLine, truncated and disabled are never set
    // from a dump.
    if (e.contains("text") && e["text"].is_string()) {
      s.kind = weft::ui::Kind::Text;
      s.text = e["text"].get<std::string>();
    }
    s.clipped = e.value("clipped", false);
    s.absolute = e.value("absolute", false);
    s.moving = e.value("moving", false);
    // Index 0 is never popped, so an element with no listed ancestor falls back to the client
    // area.
    while (ancestors.size() > 1 && !isUnder(s.path, f.elements[ancestors.back()].path))
      ancestors.pop_back();
    s.parent = ancestors.back();
    // Every element, leaf or not, is pushed as a possible parent and stays until a later path is
    // not under it.
    ancestors.push_back(static_cast<int>(f.elements.size()));
    f.elements.push_back(std::move(s));
  }
  return f;
}

}  // namespace

base::Result<shownFrame> frameFromDump(std::string_view line) {
  // With exceptions off, bad JSON parses to a discarded value that is not an object, so it fails
  // as "not a JSON object".
  return frameFromJson(json::parse(line, nullptr, false));
}

std::vector<std::string> dumpFitProblems(std::string_view dump) {
  std::vector<std::string> out;
  size_t at = 0, lineNo = 0;
  while (at < dump.size()) {
    size_t nl = dump.find('\n', at);
    // A last line without a newline is still read; `at` then passes the end and the loop stops.
    if (nl == std::string_view::npos) nl = dump.size();
    const std::string_view line = dump.substr(at, nl - at);
    at = nl + 1;
    ++lineNo;
    // Blank lines are skipped, yet lineNo still counts them, so "line N" matches the file's own
    // line numbers.
    if (line.empty()) continue;
    const json j = json::parse(line, nullptr, false);
    const std::string frame =
        j.is_object() && j.contains("frame") ? j["frame"].dump() : "line " + std::to_string(lineNo);
    auto f = frameFromJson(j);
    if (!f) {
      out.push_back("frame " + frame + ": not a frame: " + f.error().Message());
      continue;
    }
    for (const std::string& p : fitProblems(*f)) out.push_back("frame " + frame + ": " + p);
  }
  return out;
}

}  // namespace lumio::setup::testing
