/*
 * Builds the toolkit's two built-in themes, and derives themes that follow the system preferences.
 * LightTheme and DarkTheme each return a new shared theme filled from fixed colour and metric
 * tables. WithPreferences takes a base theme: the one stored in `follow.before`, or a copy of this
 * theme when none is stored. It copies that base and applies the preferred accent through
 * setAccent, then the high-contrast changes, then the text scale. It records the base and
 * preferences in `follow`, so each later call starts again from the same base. accentFor picks the
 * accent colour for an active or inactive window.
 */
#include "weft/ui/theme.h"

namespace weft::ui {
namespace {

const Color kBlack{0, 0, 0, 255};
const Color kWhite{255, 255, 255, 255};

// Derives the accent's hover, pressed, selection and focus colours from the one colour, lighter or
// darker depending on whether the theme is dark.
void setAccent(Theme& t, Color accent) {
  // The stored accent is always opaque; a preference's alpha only decides, in WithPreferences,
  // whether the accent applies at all.
  accent.A = 255;
  t.Accent = accent;
  // Dark themes lighten hover toward white and darken pressed toward black; light themes darken
  // both toward black, pressed further.
  if (t.Dark) {
    t.AccentHover = accent.Mix(0.20f, kWhite);
    t.AccentPressed = accent.Mix(0.15f, kBlack);
    t.Selection = accent.Alpha(0.4f);
    t.Focus = t.AccentHover.Alpha(0.6f);
  } else {
    t.AccentHover = accent.Mix(0.12f, kBlack);
    t.AccentPressed = accent.Mix(0.25f, kBlack);
    t.Selection = accent.Alpha(0.25f);
    t.Focus = accent.Alpha(0.55f);
  }
  // Dark text goes on bright accents, white on the rest; for example #ff8800 (luminance 151) gets
  // white, and #ffee99 gets #18181b.
  t.AccentText = luminance(accent) > 165 ? Hex("#18181b") : kWhite;
}

}  // namespace

// Each call builds a fresh theme, so editing one never changes the next; fields not set here keep
// their defaults, such as InactiveAccent.
std::shared_ptr<Theme> LightTheme() {
  auto t = std::make_shared<Theme>();
  t->Background = Hex("#ffffff");
  t->Surface = Hex("#f4f4f5");
  t->SurfaceHover = Hex("#e9e9ec");
  t->SurfacePressed = Hex("#dddde1");
  t->Border = Hex("#d9d9de");
  t->Text = Hex("#18181b");
  t->TextMuted = Hex("#71717a");
  t->Accent = Hex("#2563eb");
  t->AccentHover = Hex("#1d4ed8");
  t->AccentPressed = Hex("#1e40af");
  t->AccentText = Hex("#ffffff");
  t->Danger = Hex("#dc2626");
  t->Warning = Hex("#d97706");
  t->Success = Hex("#16a34a");
  t->Selection = Hex("#2563eb40");
  t->Focus = Hex("#2563eb8c");
  t->FocusRingWidth = 2;
  t->FocusRingOffset = 1;
  t->Scrollbar = Hex("#00000052");
  t->Radius = 6;
  t->Spacing = 4;
  t->FontSize = 14;
  return t;
}

std::shared_ptr<Theme> DarkTheme() {
  auto t = std::make_shared<Theme>();
  t->Dark = true;
  t->Background = Hex("#18181b");
  t->Surface = Hex("#27272a");
  t->SurfaceHover = Hex("#323236");
  t->SurfacePressed = Hex("#3c3c41");
  t->Border = Hex("#3f3f46");
  t->Text = Hex("#f4f4f5");
  t->TextMuted = Hex("#a1a1aa");
  t->Accent = Hex("#3b82f6");
  t->AccentHover = Hex("#60a5fa");
  t->AccentPressed = Hex("#2563eb");
  t->AccentText = Hex("#ffffff");
  t->Danger = Hex("#ef4444");
  t->Warning = Hex("#f59e0b");
  t->Success = Hex("#22c55e");
  t->Selection = Hex("#3b82f666");
  t->Focus = Hex("#60a5fa99");
  t->FocusRingWidth = 2;
  t->FocusRingOffset = 1;
  t->Scrollbar = Hex("#ffffff59");
  t->Radius = 6;
  t->Spacing = 4;
  t->FontSize = 14;
  return t;
}

std::shared_ptr<Theme> Theme::WithPreferences(const Preferences& p) const {
  // Start again from the theme as it was before any preferences were applied.
  std::shared_ptr<const Theme> base = follow.before;
  // With no stored base, this theme is the base; its copy has `follow` cleared so the new base
  // does not keep a link to an older one.
  if (!base) {
    auto copy = std::make_shared<Theme>(*this);
    copy->follow = {};
    base = copy;
  }
  auto t = std::make_shared<Theme>(*base);
  // An accent with alpha 0 means there is no accent preference.
  if (p.Accent.A != 0) setAccent(*t, RGBA(p.Accent.R, p.Accent.G, p.Accent.B, p.Accent.A));
  if (p.HighContrast) {
    // High contrast mixes the border 45 % and the muted text 40 % toward the text colour, makes
    // focus opaque and raises the scrollbar alphas.
    t->Border = t->Border.Mix(0.45f, t->Text);
    t->TextMuted = t->TextMuted.Mix(0.40f, t->Text);
    t->Focus.A = 255;
    t->Scrollbar = t->Scrollbar.Alpha(1.6f);
    t->Scrollbars.Thumb = t->Scrollbars.Thumb.Alpha(1.6f);
    t->Scrollbars.Hover = t->Scrollbars.Hover.Alpha(1.6f);
    t->Scrollbars.Active = t->Scrollbars.Active.Alpha(1.6f);
  }
  // A zero or negative scale is treated as 1; for example 14 × 1.25 gives 17.5.
  if (p.TextScale > 0 && p.TextScale != 1) t->FontSize *= p.TextScale;
  t->follow = themeFollow{base, p};
  return t;
}

Color Theme::accentFor(bool active) const {
  if (active) return Accent;
  if (InactiveAccent != Transparent) return InactiveAccent;
  // For the light theme's white AccentText this gives (115, 115, 115).
  return luminance(AccentText) >= 128 ? AccentText.Mix(0.55f, kBlack)
                                      : AccentText.Mix(0.55f, kWhite);
}

}  // namespace weft::ui
