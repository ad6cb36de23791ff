#include "weft/testing/fixed_box_measurer.h"

#include <algorithm>
#include <cmath>

#include "base/utf.h"

namespace weft::ui {

void FixedBoxMeasurer::Layout(const TextParams& p, TextLayout& out) {
  ++layouts;
  out = TextLayout{};
  const float size = p.Style.Size > 0 ? p.Style.Size : 14;
  const float adv = Advance * size;
  const float lineH = (p.Style.LineHeight > 0 ? p.Style.LineHeight : LineHeight) * size;
  const float base = Ascent * size + (lineH - LineHeight * size) / 2;
  const bool wrap = !p.NoWrap && p.Width > 0;
  // Units of width: count code points; a limit of n units per line.
  const double limit = wrap ? std::max(1.0, std::floor(p.Width / adv + 1e-4)) : 1e300;

  auto pushLine = [&](double units) {
    if (p.MaxLines > 0 && out.Lines >= p.MaxLines) {
      out.Truncated = true;
      return false;
    }
    if (out.Lines++ == 0) {
      out.FirstHeight = lineH;
      out.FirstBaseline = base;
    }
    out.Width = std::max(out.Width, static_cast<float>(units * adv));
    out.Height += lineH;
    return true;
  };

  // One pass over the bytes: paragraphs end at '\n', words at ' '; a word's
  // width is its number of code points.
  const std::string_view s = p.Text;
  const size_t end = s.size();
  size_t i = 0;
  for (;;) {
    double line = 0;  // units on the current line (without trailing space)
    bool lineHas = false;
    bool ok = true;
    for (;;) {
      double n = 0;
      while (i < end && s[i] != ' ' && s[i] != '\n') {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
          ++i;  // ASCII: one code point per byte
        } else {
          base::DecodeUtf8(s, i);
        }
        ++n;
      }
      // The word; a space separates it from the next one on this paragraph.
      double need = lineHas ? line + 1 + n : n;
      if (!wrap || need <= limit) {
        line = need;
        lineHas = true;
      } else {
        if (lineHas) {
          ok = pushLine(line);
          line = 0;
          lineHas = false;
        }
        if (ok && (p.NoBreakWords || n <= limit)) {
          line = n;
          lineHas = true;
        } else {
          while (n > limit && ok) {  // break inside the word
            ok = pushLine(limit);
            n -= limit;
          }
          line = n;
          lineHas = n > 0;
        }
      }
      if (!ok || i >= end || s[i] == '\n') break;
      ++i;  // the space; a trailing one ends the paragraph
      if (i >= end || s[i] == '\n') break;
    }
    if (!ok || !pushLine(line)) return;
    if (i >= end) return;
    ++i;  // the newline
  }
}

}  // namespace weft::ui
