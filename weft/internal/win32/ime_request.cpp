// WM_IME_REQUEST: the input method asks for the text around the caret to
// reconvert it, confirms the range it will replace, and asks where a
// character is drawn. Everything is answered from the text-input state the
// content last set; the structures are the input method's own buffers.
#include <algorithm>
#include <cstring>
#include <limits>

#include "base/utf.h"
#include "weft/internal/win32/messages.h"
#include "weft/internal/win32/surface_input.h"

namespace weft::win32 {

bool surfaceInput::imeRequest(uint64_t wp, int64_t lp, int64_t& result) {
  if (dead_ || !text_.Active || !text_.AcceptsIME) return false;
  auto* at = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(lp));
  switch (wp) {
    case wm::kImrReconvertString: {
      // The whole text, with the selection as the part to reconvert.
      const std::u16string s = base::Utf8ToUtf16(text_.Text);
      const uint64_t need = sizeof(wm::reconvertString) + (s.size() + 1) * sizeof(char16_t);
      if (need > std::numeric_limits<uint32_t>::max()) return false;
      result = static_cast<int64_t>(need);
      if (at == nullptr) return true;  // the size the input method must give
      wm::reconvertString rs;
      std::memcpy(&rs, at, sizeof rs);
      if (rs.size < need) {
        result = 0;
        return true;
      }
      const int lo = std::min(text_.SelectionStart, text_.SelectionEnd);
      const int hi = std::max(text_.SelectionStart, text_.SelectionEnd);
      const auto from = static_cast<uint32_t>(unitsBefore(s, std::max(lo, 0)));
      const auto to = static_cast<uint32_t>(unitsBefore(s, std::max(hi, 0)));
      rs.version = 0;
      rs.strLen = static_cast<uint32_t>(s.size());
      rs.strOffset = sizeof rs;
      rs.compLen = rs.targetLen = to - from;
      rs.compOffset = rs.targetOffset = from * sizeof(char16_t);
      std::memcpy(at, &rs, sizeof rs);
      std::memcpy(at + sizeof rs, s.c_str(), (s.size() + 1) * sizeof(char16_t));
      return true;
    }
    case wm::kImrConfirmReconvertString: {
      // The range the input method settled on becomes the part the next
      // commit or composition replaces.
      if (at == nullptr) return false;
      wm::reconvertString rs;
      std::memcpy(&rs, at, sizeof rs);
      const std::u16string s = base::Utf8ToUtf16(text_.Text);
      const uint64_t first = rs.compOffset / sizeof(char16_t);
      const bool fits = rs.strOffset == sizeof rs && rs.strLen == s.size() &&
                        rs.compOffset % sizeof(char16_t) == 0 &&
                        first + uint64_t{rs.compLen} <= s.size();
      result = fits ? 1 : 0;
      if (!fits) return true;
      reconvertFrom_ = charsBefore(s, static_cast<int>(first));
      reconvertTo_ = charsBefore(s, static_cast<int>(first + rs.compLen));
      return true;
    }
    case wm::kImrQueryCharPosition: {
      // Every character answers with the caret: the content reports only it.
      if (at == nullptr) return false;
      wm::imeCharPosition cp;
      std::memcpy(&cp, at, sizeof cp);
      if (cp.size < sizeof cp) return false;
      const imePlacement p = placeIme(text_.Caret, sys_.dpi() > 0 ? sys_.dpi() : 96);
      int x = p.x, y = p.y, w = 0, h = 0;
      sys_.clientToScreen(x, y);
      sys_.clientSize(w, h);
      int left = 0, top = 0, right = w, bottom = h;
      sys_.clientToScreen(left, top);
      sys_.clientToScreen(right, bottom);
      cp.x = x;
      cp.y = y;
      cp.lineHeight = static_cast<uint32_t>(std::max(p.candidateY - p.y, 0));
      cp.left = left;
      cp.top = top;
      cp.right = right;
      cp.bottom = bottom;
      std::memcpy(at, &cp, sizeof cp);
      result = 1;
      return true;
    }
    default:
      return false;
  }
}

// A confirmed reconversion: this event replaces that range, once.
void surfaceInput::takeReconversion(platform::SurfaceEvent& ev) {
  if (reconvertFrom_ < 0) return;
  ev.Replace = true;
  ev.From = reconvertFrom_;
  ev.To = reconvertTo_;
  reconvertFrom_ = reconvertTo_ = -1;
}

}  // namespace weft::win32
