// Painting a text input: the placeholder when it is empty, else the
// selection beneath the text, the text scrolled inside its content box, the
// composition's underline and the blinking caret.
#include <algorithm>
#include <cmath>

#include "weft/internal/text/system.h"
#include "weft/ui/editor.h"
#include "weft/ui/engine.h"
#include "weft/ui/paint_walk.h"
#include "weft/ui/text_input.h"
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {
namespace {

constexpr Duration kBlink = 530 * Millisecond;
constexpr Duration kBlinkFor = 30 * Second;

}  // namespace

void paintWalk::textInput(const node* n) {
  state* st = n->st;
  if (st == nullptr || !st->edit || text_ == nullptr) return;
  const editor& ed = *st->edit;
  const editLine& l = ed.line;
  const Theme& t = painter_.Theme();
  const float s = painter_.scale();
  const bool focused = rt_ != nullptr && rt_->focused == n->id && rt_->windowFocused;
  // Everything stays inside the content box (the text scrolls under it).
  const auto& b = n->ls.border;
  const auto& p = n->ls.pad;
  const Rect box{n->x + b[Left] + p[Left], n->y + b[Top] + p[Top],
                 std::max(n->w - b[Left] - b[Right] - p[Left] - p[Right], 0.f),
                 std::max(n->h - b[Top] - b[Bottom] - p[Top] - p[Bottom], 0.f)};
  scene::Rect saved;
  // The caret at the right edge stays visible: one more pixel of room.
  const scene::Rect clip = painter_.snap(Rect{box.X, n->y, box.W + l.caretWidth, n->h});
  if (!painter_.pushClip(clip, {}, saved)) {
    painter_.popClip(saved);
    return;
  }
  const float ox = n->x + l.originX - l.scrollX, oy = n->y + l.originY;
  std::vector<scene::Glyph>& glyphs = painter_.target()->Glyphs;
  // Only what shows inside the box is placed (a glyph's ink may reach a
  // little beyond its advance).
  const float reach = 2 * n->ts.size;
  auto glyphRun = [&](const TextLayout& shaped, float x, float y, Color c) {
    const text::Layout* tl = TextSystemMeasurer::NativeLayout(shaped);
    if (tl == nullptr || tl->Lines.empty() || c.A == 0) return;
    scene::Op op;
    op.Kind = scene::kGlyphs;
    op.Start = static_cast<uint32_t>(glyphs.size());
    text_->GlyphRun(glyphs, *tl, 0, x * s, y * s, s, sceneColor(c), box.X - x - reach,
                    box.X + box.W - x + reach, !open_.empty());
    op.End = static_cast<uint32_t>(glyphs.size());
    if (op.End > op.Start) painter_.emit(op);
  };

  // 1. The placeholder.
  const std::string& placeholder = n->extras().placeholder;
  if (ed.length() == 0 && ed.composition().empty() && !placeholder.empty() && rt_ != nullptr) {
    const TextParams tp = inputTextParams(*rt_, n, placeholder);
    TextLayout shaped;
    rt_->text->Layout(tp, shaped);
    const Color c =
        n->extras().ps.placeholderColor.A != 0 ? n->extras().ps.placeholderColor : t.TextMuted;
    glyphRun(shaped, n->x + l.originX, oy, c);
  }

  // 2. The selection, then the text.
  if (ed.hasSelection() && selectionShown(*rt_, n->id)) {
    for (const auto& [x0, x1] : l.spans(ed.toDisplay(ed.selStart()), ed.toDisplay(ed.selEnd()))) {
      painter_.Fill(Rect{ox + x0, oy, x1 - x0, l.height}, 0, t.Selection);
    }
  }
  if (l.runes > 0) glyphRun(l.shaped, ox, oy, n->ts.color);

  // 3. The composition's underline.
  if (!ed.composition().empty()) {
    const float x0 = l.caretX(ed.caret());
    const float x1 = l.caretX(ed.caret() + static_cast<int32_t>(ed.composition().size()));
    painter_.Fill(Rect{ox + x0, oy + l.height - 3, x1 - x0, 1}, 0, n->ts.color);
  }

  // 4. The caret, on during even half-periods since the blink started.
  if (focused && !ed.readOnly && rt_ != nullptr) {
    const Duration since = std::max<Duration>(painter_.Now() - ed.blinkStart, 0);
    if ((since / kBlink) % 2 == 0) {
      const float w = std::max(std::round(l.caretWidth * s), 1.0f) / s;
      const Color c = t.Accent;
      painter_.Fill(Rect{ox + l.caretX(ed.displayCaret()), oy, w, l.height}, 0, c);
    }
    if (since < kBlinkFor) painter_.After(kBlink - since % kBlink);
  }
  painter_.popClip(saved);
}

}  // namespace weft::ui
