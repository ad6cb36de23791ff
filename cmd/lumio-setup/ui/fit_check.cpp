/*
 * Test helper that turns a presented frame of the setup wizard into a flat list of elements and
 * then checks that they fit. The tree is walked depth first, parents before children, and each
 * element records its parent's index. A readable key is recovered by hashing every known key
 * against the parent's id. Clipping and disabled state pass down from ancestors. fitProblems then
 * flags unknown keys, elements leaving the window and elements outside their parent's content box.
 * The shownFrame lookups search that same list.
 */
#include "cmd/lumio-setup/ui/fit_check.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "weft/ui/identity.h"
#include "weft/ui/state.h"

namespace lumio::setup::testing {
namespace {

using weft::ui::node;

// Every key the wizard's view gives an element.
std::vector<std::string> vocabulary() {
  // The keys are only hashes inside the frame, so a key missing here shows up as "?<hex>" and is
  // reported as unknown by fitProblems.
  std::vector<std::string> keys = {"setup-root",
                                   "frame",
                                   "titlebar",
                                   "drag-zone",
                                   "title-dot",
                                   "theme-toggle",
                                   "win-min",
                                   "win-close",
                                   "body",
                                   "screen-install-ready",
                                   "screen-confirm-close",
                                   "screen-installing",
                                   "screen-install-done",
                                   "screen-uninstall-ready",
                                   "screen-uninstalling",
                                   "screen-uninstall-done",
                                   "screen-error",
                                   "hero",
                                   "logo-box",
                                   "hero-text",
                                   "hero-title-row",
                                   "ver-pill",
                                   "upgrade-banner",
                                   "install-card",
                                   "feature-picker",
                                   "feature-picker-head",
                                   "res-none",
                                   "res-preflight",
                                   "res-preflight-head",
                                   "start-install",
                                   "toggle-custom",
                                   "custom-left",
                                   "custom-panel",
                                   "custom-sep",
                                   "dir-section",
                                   "dir-row",
                                   "dir-input-box",
                                   "install-dir-input",
                                   "browse-dir",
                                   "options-row",
                                   "opt-desktop",
                                   "opt-startmenu",
                                   "opt-desktop-box",
                                   "opt-startmenu-box",
                                   "footer-hint",
                                   "confirm-close-card",
                                   "cc-head",
                                   "cc-badge",
                                   "cc-titles",
                                   "cc-actions",
                                   "cc-back",
                                   "cc-continue",
                                   "progress-card",
                                   "prog-head",
                                   "prog-logo",
                                   "prog-titles",
                                   "prog-track",
                                   "prog-steps",
                                   "done-card",
                                   "done-head",
                                   "done-badge",
                                   "done-titles",
                                   "done-path-box",
                                   "done-res-warn",
                                   "done-res-warn-head",
                                   "done-res-warn-title",
                                   "done-res-retry",
                                   "done-res-ok",
                                   "done-actions",
                                   "done-launch",
                                   "done-close",
                                   "uninst-card",
                                   "uninst-dir",
                                   "uninst-userdata-row",
                                   "uu-text",
                                   "opt-userdata",
                                   "uninst-actions",
                                   "uninst-cancel",
                                   "uninst-confirm",
                                   "uninst-done-card",
                                   "ud-head",
                                   "ud-badge",
                                   "ud-titles",
                                   "ud-close",
                                   "err-card",
                                   "err-head",
                                   "err-badge",
                                   "err-titles",
                                   "err-detail",
                                   "err-actions",
                                   "err-close",
                                   "err-retry",
                                   "err-message",
                                   "feature-status",
                                   "upgrade-message",
                                   "label"};
  // Per-feature keys: four prefixes for each of four ids gives sixteen keys, e.g.
  // feat-chk-netease.
  for (const char* id : {"douyin", "hongguo", "bilibili", "netease"}) {
    for (const char* prefix : {"feat-", "feat-dot-", "feat-text-", "feat-chk-"})
      keys.push_back(std::string(prefix) + id);
  }
  for (const char* id : {"webview2", "hevc"}) {
    keys.push_back(std::string("res-item-") + id);
    keys.push_back(std::string("res-dot-") + id);
  }
  // Indexed keys: feature rows 0 to 3 and progress steps 0 to 2, each step with a dot key.
  for (int i = 0; i < 4; ++i) keys.push_back("feat-row-" + std::to_string(i));
  for (int i = 0; i < 3; ++i) {
    keys.push_back("step-" + std::to_string(i));
    keys.push_back("step-dot-" + std::to_string(i));
  }
  return keys;
}

const std::vector<std::string>& knownKeys() {
  // Built once on first use and shared by keyOf and knownKey.
  static const std::vector<std::string> keys = vocabulary();
  return keys;
}

std::string keyOf(const node* n) {
  // Unkeyed nodes and the root get an empty key, so they add nothing to the path and are never
  // reported as unknown.
  if (!n->keyed || n->parent == nullptr) return {};
  for (const std::string& k : knownKeys()) {
    // A keyed id is derived from the parent's id and the key's seeded hash, so the same key under
    // different parents gives different ids. The search is linear over the vocabulary for every
    // keyed node.
    if (weft::ui::keyedId(n->parent->id, weft::ui::seededHash(k)) == n->id) return k;
  }
  char id[24];
  // Unmatched keyed ids become "?" plus the id in hex, the marker fitProblems looks for.
  std::snprintf(id, sizeof id, "?%llx", static_cast<unsigned long long>(n->id));
  return id;
}

void walk(const node* n, int parent, const std::string& path, bool clipped, bool disabled,
          shownFrame& out) {
  shownElement e;
  e.id = n->id;
  e.key = keyOf(n);
  // An unkeyed element inherits its parent's path, so paths name only keyed ancestors, e.g.
  // body/install-card/start-install.
  e.path = e.key.empty() ? path : (path.empty() ? e.key : path + "/" + e.key);
  e.kind = n->ls.kind;
  if (n->st != nullptr && n->ls.kind == weft::ui::Kind::Text) e.text = n->st->text;
  e.x = n->x, e.y = n->y, e.w = n->w, e.h = n->h;
  // The inset per edge is padding plus border; fitProblems subtracts it to get the parent's
  // content box.
  for (int i = 0; i < 4; ++i) e.inset[i] = n->ls.pad[i] + n->ls.border[i];
  e.parent = parent;
  e.clipped = clipped;
  e.absolute = n->ls.absolute;
  e.singleLine = n->ls.maxLines == 1;
  e.truncated = n->textLayout != nullptr && n->textLayout->Truncated;
  e.disabled = disabled || n->has(weft::ui::PropDisabled);
  // `self` is this element's index in the flat list, passed to the children as their parent index.
  const int self = static_cast<int>(out.elements.size());
  out.elements.push_back(std::move(e));
  // A child counts as clipped if any ancestor, or this node, clips or scrolls on either axis; such
  // children are spared the content-box check.
  const bool clips = clipped || n->ls.clipX || n->ls.clipY || n->ls.scrollX || n->ls.scrollY;
  // `e` was moved into the list, so the path and disabled flag are read back from the stored
  // entry. They are copied out because the recursive push_backs below can reallocate the vector
  // and invalidate references.
  const std::string childPath = out.elements[self].path;
  const bool off = out.elements[self].disabled;
  for (const node* k = n->first; k != nullptr; k = k->next) {
    // Hidden children and their whole subtrees are left out of the snapshot.
    if (!k->ls.hidden) walk(k, self, childPath, clips, off, out);
  }
}

// Allowed error of a laid-out edge: layout works in floats.
constexpr float kSlack = 0.01f;

// Containment with kSlack tolerance on every edge, so float rounding in layout does not count as
// overflow.
bool inside(const shownElement& e, float x0, float y0, float x1, float y1) {
  return e.x >= x0 - kSlack && e.y >= y0 - kSlack && e.x + e.w <= x1 + kSlack &&
         e.y + e.h <= y1 + kSlack;
}

std::string describe(const shownElement& e) {
  std::string name = e.path.empty() ? std::string("(root)") : e.path;
  if (!e.text.empty()) name += " \"" + e.text + "\"";
  char box[96];
  // The box is printed as position then width × height, to one decimal.
  std::snprintf(box, sizeof box, " [%.1f, %.1f, %.1f × %.1f]", e.x, e.y, e.w, e.h);
  return name + box;
}

}  // namespace

// Returns the first element in walk order with this key, or null; repeated keys under different
// parents are not told apart.
const shownElement* shownFrame::byKey(std::string_view key) const {
  for (const shownElement& e : elements) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

// An empty key selects every text in the frame; a key that matches nothing gives an empty list.
std::vector<std::string> shownFrame::textsUnder(std::string_view key) const {
  std::vector<std::string> out;
  int top = -1;
  if (!key.empty()) {
    for (size_t i = 0; i < elements.size() && top < 0; ++i) {
      // `top` stays at the first match, because the loop stops once it is set.
      if (elements[i].key == key) top = static_cast<int>(i);
    }
    if (top < 0) return out;
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].kind != weft::ui::Kind::Text) continue;
    bool under = top < 0;
    // Climbs the parent chain from the element itself up to the root, whose parent is -1. Parents
    // always come before children in the list, so the indices only decrease.
    for (int p = static_cast<int>(i); p >= 0 && !under; p = elements[p].parent) under = p == top;
    if (under) out.push_back(elements[i].text);
  }
  return out;
}

bool shownFrame::hasText(std::string_view text) const {
  for (const shownElement& e : elements) {
    if (e.kind == weft::ui::Kind::Text && e.text == text) return true;
  }
  return false;
}

std::vector<std::string> shownFrame::keys() const {
  std::vector<std::string> out;
  for (const shownElement& e : elements) {
    if (!e.key.empty()) out.push_back(e.key);
  }
  return out;
}

shownFrame snapshotFrame(const weft::ui::presentedFrame& f) {
  shownFrame out;
  out.W = f.size.W;
  out.H = f.size.H;
  // A frame without a root yields a snapshot with a size and no elements.
  if (f.root != nullptr) walk(f.root, -1, "", false, false, out);
  return out;
}

bool knownKey(std::string_view key) {
  for (const std::string& k : knownKeys()) {
    if (k == key) return true;
  }
  return false;
}

// Returns one readable line per problem; an empty result means everything fits.
std::vector<std::string> fitProblems(const shownFrame& f) {
  std::vector<std::string> problems;
  for (const shownElement& e : f.elements) {
    // Unknown keys are reported for every element, the root included, before any other check.
    if (e.key.starts_with("?")) problems.push_back("unknown key: " + describe(e));
    if (e.parent < 0) continue;  // the root is the client area
    // Only keyed elements and texts are checked for placement; unkeyed layout boxes are skipped.
    const bool checked = !e.key.empty() || e.kind == weft::ui::Kind::Text;
    if (!checked) continue;
    // A box in motion, or inside one, is not where it will stay.
    if (e.moving || f.elements[e.parent].moving) continue;
    // The client area runs from (0, 0) to (W, H). An element outside it is reported once, and the
    // parent check is then skipped.
    if (!inside(e, 0, 0, f.W, f.H)) {
      problems.push_back("outside the client area: " + describe(e));
    } else if (!e.clipped && !e.absolute) {
      const shownElement& p = f.elements[e.parent];
      using weft::ui::Edge;
      if (!inside(e, p.x + p.inset[Edge::Left], p.y + p.inset[Edge::Top],
                  p.x + p.w - p.inset[Edge::Right], p.y + p.h - p.inset[Edge::Bottom]))
        problems.push_back("outside the content box of " + describe(p) + ": " + describe(e));
    }
  }
  return problems;
}

}  // namespace lumio::setup::testing
