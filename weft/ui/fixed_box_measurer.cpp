#include "weft/ui/text_measurer.h"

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

  std::string_view s = p.Text;
  size_t i = 0;
  bool more = true;
  while (more) {
    // One paragraph up to '\n'.
    size_t end = s.find('\n', i);
    std::string_view para = s.substr(i, end == std::string_view::npos ? s.npos : end - i);
    more = end != std::string_view::npos;
    i = more ? end + 1 : s.size();
    // Words with their lengths in code points, spaces as separators.
    double line = 0;  // units on the current line (without trailing space)
    bool lineHas = false;
    size_t j = 0;
    bool ok = true;
    while (j < para.size() && ok) {
      size_t ws = para.find(' ', j);
      std::string_view word = para.substr(j, ws == para.npos ? para.npos : ws - j);
      j = ws == para.npos ? para.size() : ws + 1;
      double n = 0;
      for (size_t k = 0; k < word.size();) {
        if (static_cast<unsigned char>(word[k]) < 0x80) {
          ++k;  // ASCII: one code point per byte
        } else {
          base::DecodeUtf8(word, k);
        }
        ++n;
      }
      double need = lineHas ? line + 1 + n : n;
      if (!wrap || need <= limit) {
        line = need;
        lineHas = true;
        continue;
      }
      if (lineHas) {
        ok = pushLine(line);
        line = 0;
        lineHas = false;
        if (!ok) break;
      }
      if (p.NoBreakWords || n <= limit) {
        line = n;
        lineHas = true;
        continue;
      }
      while (n > limit && ok) {  // break inside the word
        ok = pushLine(limit);
        n -= limit;
      }
      line = n;
      lineHas = n > 0;
    }
    if (!ok) break;
    if (!pushLine(line)) break;
  }
}

}  // namespace weft::ui
