/*
 * Theme answers appearance queries by reading user registry values and system parameters afresh on
 * each call. The only shared state is the source string, guarded by mu_: SetSource stores it and
 * makes every top-level window reapply its theme, and IsDark reads it to decide whether to consult
 * the registry at all.
 */
#include "weft/internal/win32/theme_windows.h"

#include <windows.h>

#include "base/utf.h"
#include "weft/internal/win32/backend_windows.h"
#include "weft/internal/win32/window_windows.h"

namespace weft::win32 {
namespace {

constexpr const wchar_t* kPersonalize =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

}  // namespace

bool Theme::IsDark() {
  std::string source;
  {
    std::lock_guard lock(mu_);
    source = source_;
  }
  // Any source other than "dark" or "light", such as the default "system", falls through to the
  // registry.
  if (source == "dark") return true;
  if (source == "light") return false;
  // Read on every call: the setup asks every frame and follows a change at once.
  auto light = ReadUserDword(kPersonalize, L"AppsUseLightTheme");
  // A missing value counts as light; only a stored 0 means dark.
  return light && *light == 0;
}

weft::Preferences Theme::Preferences() {
  weft::Preferences p;
  if (auto accent = ReadUserDword(L"Software\\Microsoft\\Windows\\DWM", L"AccentColor")) {
    // The low byte becomes red, the next green, the next blue, and alpha is forced opaque:
    // 0x00D77800 gives (0x00, 0x78, 0xD7, 255).
    p.Accent = {static_cast<uint8_t>(*accent & 0xff), static_cast<uint8_t>((*accent >> 8) & 0xff),
                static_cast<uint8_t>((*accent >> 16) & 0xff), 255};
  }
  BOOL animations = TRUE;
  // Motion counts as reduced only when the query succeeds and reports animations off.
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) && !animations) {
    p.ReduceMotion = true;
  }
  auto transparency = ReadUserDword(kPersonalize, L"EnableTransparency");
  p.ReduceTransparency = transparency && *transparency == 0;
  HIGHCONTRASTW hc{sizeof hc};
  if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0)) {
    p.HighContrast = (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
  }
  auto scale = ReadUserDword(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
  // A percentage from 100 to 500 becomes a factor, e.g. 150 → 1.5; a missing or out-of-range value
  // gives 0.
  p.TextScale = (scale && *scale >= 100 && *scale <= 500) ? static_cast<float>(*scale / 100.0) : 0;
  return p;
}

void Theme::SetSource(std::string_view source) {
  {
    std::lock_guard lock(mu_);
    source_ = std::string(source);
  }
  for (auto* w : backend_->TopLevelWindows()) w->ApplyTheme();
}

std::string Theme::UIFont() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  // A failed query yields an empty font name.
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) return {};
  return base::WideToUtf8(m.lfMessageFont.lfFaceName);
}

platform::FontRendering Theme::GetFontRendering() {
  platform::FontRendering r;
  BOOL smoothing = TRUE;
  UINT type = 0, orientation = 1;
  // Results are not checked, so a failed query keeps its default: smoothing on, type 0,
  // orientation 1.
  SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &smoothing, 0);
  SystemParametersInfoW(SPI_GETFONTSMOOTHINGTYPE, 0, &type, 0);
  SystemParametersInfoW(SPI_GETFONTSMOOTHINGORIENTATION, 0, &orientation, 0);
  if (!smoothing) {
    r.Antialias = "none";
  } else if (type == FE_FONTSMOOTHINGCLEARTYPE) {
    r.Antialias = "subpixel";
    // Orientation 0 means BGR; any other value is taken as RGB.
    r.PixelGeometry = orientation == 0 ? "bgr" : "rgb";
  } else {
    r.Antialias = "grayscale";
  }
  return r;
}

}  // namespace weft::win32
