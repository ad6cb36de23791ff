/*
 * Builds the wizard's dark and light palettes from hex colour strings, with an alpha byte where a
 * colour is translucent. Each palette is a function-local static, built on its first request and
 * then shared by reference with every caller. Because the reference stays valid, callbacks may
 * capture it. The two set functions pick a palette's five button colours in the field order of
 * buttonColors.
 */
#include "cmd/lumio-setup/ui/palette.h"

namespace lumio::setup {
namespace {

using weft::ui::Hex;

// #rrggbb with an alpha byte.
Color hexA(const char* rgb, uint8_t a) {
  // Hex parses the colour, and its alpha is then replaced by a. The alpha is a byte from 0 (clear)
  // to 255 (opaque), so 153 is about 60 % opacity.
  Color c = Hex(rgb);
  c.A = a;
  return c;
}

setupPalette makeDark() {
  setupPalette p;
  p.dark = true;
  // bgHex and bg come from the same string, so the text given to the window and the parsed colour
  // agree.
  p.bgHex = "#090b10";
  p.bg = Hex("#090b10");
  p.card = hexA("#141721", 230);
  p.cardAlt = hexA("#ffffff", 10);
  p.popover = Hex("#1a1d28");
  p.border = hexA("#ffffff", 23);
  p.cardHighlight = hexA("#ffffff", 15);
  p.inputBg = Hex("#0d0f16");
  p.inputBorder = hexA("#ffffff", 33);
  p.inputFocus = hexA("#fe2c55", 184);
  p.text = hexA("#ffffff", 235);
  p.strong = Hex("#ffffff");
  p.muted = hexA("#ffffff", 153);
  p.faint = hexA("#ffffff", 97);
  p.hover = hexA("#ffffff", 19);
  p.press = hexA("#ffffff", 33);
  p.accent = Hex("#fe2c55");
  p.accentLight = Hex("#ff466c");
  p.accentDeep = Hex("#e01c44");
  p.accentHover = Hex("#ff476c");
  p.accentSoft = hexA("#fe2c55", 38);
  p.danger = Hex("#ef4444");
  p.dangerLight = Hex("#f85c5c");
  p.dangerDeep = Hex("#dc2626");
  p.dangerHover = Hex("#f87171");
  p.dangerSoft = hexA("#ef4444", 38);
  p.success = Hex("#22c55e");
  p.successSoft = hexA("#22c55e", 41);
  p.warning = Hex("#f59e0b");
  p.warningSoft = hexA("#f59e0b", 41);
  p.shadow = hexA("#000000", 158);
  p.accentShadow = hexA("#fe2c55", 92);
  p.orbSecondary = Hex("#6366f1");
  return p;
}

setupPalette makeLight() {
  setupPalette p;
  p.dark = false;
  p.bgHex = "#f3f5fa";
  p.bg = Hex("#f3f5fa");
  p.card = hexA("#ffffff", 240);
  p.cardAlt = Hex("#f6f8fc");
  p.popover = Hex("#ffffff");
  p.border = hexA("#0f172a", 22);
  p.cardHighlight = hexA("#ffffff", 242);
  p.inputBg = Hex("#f8fafc");
  p.inputBorder = hexA("#0f172a", 31);
  p.inputFocus = hexA("#fe2c55", 158);
  p.text = hexA("#11141e", 235);
  p.strong = Hex("#10131d");
  p.muted = hexA("#11141e", 148);
  p.faint = hexA("#11141e", 102);
  p.hover = hexA("#0f172a", 14);
  p.press = hexA("#0f172a", 24);
  p.accent = Hex("#fe2c55");
  p.accentLight = Hex("#ff456b");
  p.accentDeep = Hex("#e11d48");
  p.accentHover = Hex("#ff3d65");
  p.accentSoft = hexA("#fe2c55", 26);
  p.danger = Hex("#dc2626");
  p.dangerLight = Hex("#ef4444");
  p.dangerDeep = Hex("#b91c1c");
  p.dangerHover = Hex("#ef4444");
  p.dangerSoft = hexA("#dc2626", 26);
  p.success = Hex("#16a34a");
  p.successSoft = hexA("#16a34a", 31);
  p.warning = Hex("#d97706");
  p.warningSoft = hexA("#d97706", 31);
  p.shadow = hexA("#0f172a", 28);
  p.accentShadow = hexA("#fe2c55", 71);
  p.orbSecondary = Hex("#818cf8");
  return p;
}

}  // namespace

const setupPalette& darkPalette() {
  // A function-local static is initialised once, even with concurrent first calls. The reference
  // returned stays valid for the whole program.
  static const setupPalette p = makeDark();
  return p;
}

const setupPalette& lightPalette() {
  static const setupPalette p = makeLight();
  return p;
}

buttonColors accentSet(const setupPalette& p) {
  // This is positional initialisation, so the order must match buttonColors: base, light, deep,
  // hover, shadow.
  return {p.accent, p.accentLight, p.accentDeep, p.accentHover, p.accentShadow};
}

buttonColors dangerSet(const setupPalette& p) {
  // The danger set has no shadow of its own and uses dangerSoft in the shadow slot.
  return {p.danger, p.dangerLight, p.dangerDeep, p.dangerHover, p.dangerSoft};
}

}  // namespace lumio::setup
