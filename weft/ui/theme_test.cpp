/*
 * Checks the built-in theme tables, the inactive-accent fallback, how preferences change a theme,
 * and that preferences applied again start from the original theme.
 */
#include <gtest/gtest.h>

#include "weft/ui/theme.h"

namespace weft::ui {
namespace {

// Spot-checks values from both tables and that each LightTheme call returns an independent copy.
TEST(ThemeTest, BuiltInThemesCarryTheirTables) {
  auto light = LightTheme();
  auto dark = DarkTheme();
  EXPECT_FALSE(light->Dark);
  EXPECT_TRUE(dark->Dark);
  EXPECT_EQ(light->Background, Hex("#ffffff"));
  EXPECT_EQ(dark->Background, Hex("#18181b"));
  EXPECT_EQ(light->Selection, Hex("#2563eb40"));
  EXPECT_EQ(dark->Focus, Hex("#60a5fa99"));
  EXPECT_EQ(light->InactiveAccent, Transparent);
  EXPECT_EQ(light->FontSize, 14);
  EXPECT_EQ(dark->Spacing, 4);
  EXPECT_EQ(light->TooltipDelay, 0);
  // Fresh copies: changing one does not change the next.
  light->Accent = Hex("#000");
  EXPECT_EQ(LightTheme()->Accent, Hex("#2563eb"));
}

// Covers all three accentFor cases: active, the dimmed fallback for light and for dark AccentText,
// and an explicit InactiveAccent.
TEST(ThemeTest, InactiveAccentFallsBackToDimmedAccentText) {
  auto t = LightTheme();
  EXPECT_EQ(t->accentFor(true), t->Accent);
  // White accent text is light: mixed 55 % toward black.
  EXPECT_EQ(t->accentFor(false), (Color{255, 255, 255, 255}).Mix(0.55f, Color{0, 0, 0, 255}));
  EXPECT_EQ(t->accentFor(false), (Color{115, 115, 115, 255}));
  t->AccentText = Hex("#18181b");
  EXPECT_EQ(t->accentFor(false), Hex("#18181b").Mix(0.55f, Hex("#fff")));
  t->InactiveAccent = Hex("#888");
  EXPECT_EQ(t->accentFor(false), Hex("#888"));
}

// Checks the accent derivation on light and dark themes, the switch to dark accent text for a pale
// accent, and high contrast with text scaling.
TEST(ThemeTest, PreferencesApplyAccentContrastAndScale) {
  Preferences p;
  p.Accent = {0xff, 0x88, 0x00, 0xff};
  auto light = LightTheme()->WithPreferences(p);
  const Color accent = Hex("#ff8800");
  EXPECT_EQ(light->Accent, accent);
  EXPECT_EQ(light->AccentHover, accent.Mix(0.12f, Hex("#000")));
  EXPECT_EQ(light->AccentPressed, accent.Mix(0.25f, Hex("#000")));
  // Alpha 64 and 140 come from 255 × 0.25 and 255 × 0.55, rounded.
  EXPECT_EQ(light->Selection.A, 64);
  EXPECT_EQ(light->Focus.A, 140);
  EXPECT_EQ(light->AccentText, Hex("#ffffff"));  // luminance of #ff8800 is 151

  auto dark = DarkTheme()->WithPreferences(p);
  EXPECT_EQ(dark->AccentHover, accent.Mix(0.2f, Hex("#fff")));
  EXPECT_EQ(dark->AccentPressed, accent.Mix(0.15f, Hex("#000")));
  // Alpha 102 is 255 × 0.4.
  EXPECT_EQ(dark->Selection.A, 102);
  EXPECT_EQ(dark->Focus, dark->AccentHover.Alpha(0.6f));

  Preferences pale;
  pale.Accent = {0xff, 0xee, 0x99, 0xff};
  EXPECT_EQ(LightTheme()->WithPreferences(pale)->AccentText, Hex("#18181b"));

  Preferences hc;
  hc.HighContrast = true;
  hc.TextScale = 1.25f;
  auto t = LightTheme()->WithPreferences(hc);
  // FontSize 14 × 1.25.
  EXPECT_EQ(t->FontSize, 17.5f);
  EXPECT_EQ(t->Border, Hex("#d9d9de").Mix(0.45f, Hex("#18181b")));
  EXPECT_EQ(t->Focus.A, 255);
  EXPECT_EQ(t->Scrollbar.A, Hex("#00000052").Alpha(1.6f).A);
}

// Preferences are applied to the stored base, never on top of an earlier result, so scaling twice
// does not compound.
TEST(ThemeTest, NewPreferencesStartFromTheOriginalTheme) {
  Preferences big;
  big.TextScale = 2;
  auto once = LightTheme()->WithPreferences(big);
  EXPECT_EQ(once->FontSize, 28);
  Preferences normal;
  // Default preferences on the scaled theme give back the base size 14, not 28.
  auto again = once->WithPreferences(normal);
  EXPECT_EQ(again->FontSize, 14);
  // Applying 2 again gives 28, not 56.
  auto twice = once->WithPreferences(big);
  EXPECT_EQ(twice->FontSize, 28);
  Preferences zero;
  zero.TextScale = 0;  // treated as 1
  EXPECT_EQ(LightTheme()->WithPreferences(zero)->FontSize, 14);
}

}  // namespace
}  // namespace weft::ui
