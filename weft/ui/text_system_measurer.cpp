/*
 * Copies a TextParams into a reused text::Params, has the text system shape it, and fills a
 * TextLayout from the result, keeping the system's layout as Native for painting.
 */
#include "weft/ui/text_system_measurer.h"

namespace weft::ui {
namespace {

// Start, and any value outside the listed cases, maps to kAlignStart.
uint8_t alignOf(TextAlign a) {
  switch (a) {
    case TextAlign::Center:
      return text::kAlignCenter;
    case TextAlign::End:
      return text::kAlignEnd;  // the system swaps start and end for right-to-left lines
    case TextAlign::Justify:
      return text::kAlignJustified;
    case TextAlign::Start:
      break;
  }
  return text::kAlignStart;
}

}  // namespace

void TextSystemMeasurer::Layout(const TextParams& p, TextLayout& out) {
  text::Params& q = params_;
  q.Text.assign(p.Text);
  q.Style.Family.assign(p.Style.Family);
  // A size of zero or less takes kDefaultFontSize.
  q.Style.Size = p.Style.Size > 0 ? p.Style.Size : kDefaultFontSize;
  q.Style.Weight = p.Style.Weight;
  q.Style.Italic = p.Style.Italic;
  q.Style.LineHeight = p.Style.LineHeight;
  q.Style.LetterSpacing = p.Style.LetterSpacing;
  q.Style.Lang.assign(p.Style.Lang);
  q.Style.TabSize = p.Style.TabSize;
  q.Width = p.Width;
  q.MaxLines = p.MaxLines;
  q.NoWrap = p.NoWrap;
  q.NoBreakWords = p.NoBreakWords;
  q.RTL = p.RTL;
  q.Align = alignOf(p.Align);
  // Cleared on every call so a text without spans does not inherit the previous call's encoded
  // spans.
  q.Spans.clear();
  if (!p.Spans.empty()) {
    spans_.clear();
    for (const TextSpan& s : p.Spans) {
      text::Span t;
      t.End = s.End;
      t.Family.assign(s.Family);
      t.Size = s.Size;
      t.Weight = s.Weight;
      t.Italic = s.Italic;
      spans_.push_back(std::move(t));
    }
    q.Spans = text::EncodeSpans(spans_);
  }
  std::shared_ptr<const text::Layout> l = system_.Shape(q);
  // Reset first, so a null layout leaves a default TextLayout with no Native value.
  out = TextLayout{};
  if (l == nullptr) return;
  out.Width = l->Width;
  out.Height = l->Height;
  out.Lines = static_cast<int>(l->Lines.size());
  // A layout with no lines keeps FirstHeight and FirstBaseline at their reset values.
  if (!l->Lines.empty()) {
    const text::Line& first = l->Lines.front();
    out.FirstHeight = first.Height;
    out.FirstBaseline = first.Baseline;  // layout coordinates start at the text's top
  }
  out.Truncated = l->Truncated;
  out.Native = std::move(l);
}

}  // namespace weft::ui
