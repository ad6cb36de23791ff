/*
 * Implements the wizard's shared controls on top of the toolkit's element builder. Every control
 * first sets its key on the context so the next element keeps its identity across passes, which is
 * what lets the named AnimateTo and AnimateColor values carry over from one pass to the next.
 * Colours are read from the palette each pass and eased toward their target, and pressable
 * controls share one scale spring. Custom paintings come from painter_canvas, icons from artwork.
 */
#include "cmd/lumio-setup/ui/controls.h"

#include "cmd/lumio-setup/ui/artwork.h"
#include "cmd/lumio-setup/ui/motion.h"
#include "cmd/lumio-setup/ui/painter_canvas.h"

namespace lumio::setup {

using weft::ui::Align;
using weft::ui::Transparent;

Element label(Context& ctx, std::string_view text, float size, int weight, Color color,
              bool singleLine) {
  Element t = weft::ui::Text(ctx, text).FontSize(size).FontWeight(weight).TextColor(color);
  if (singleLine) t.SingleLine();
  return t;
}

namespace {

// The scale a pressable control springs to: `pressed` while held, `hovered`
// while the pointer is over it, else 1.
float pressScale(const Element& e, float pressed, float hovered) {
  // Press outranks hover; e.g. winIconButton eases toward 0.92 while held, 1.04 while only
  // hovered, and 1 otherwise.
  const float target = e.Pressed() ? pressed : e.Hovered() ? hovered : 1.0f;
  // The animated value is stored under the name "sc" on the element, so each control's spring is
  // independent.
  return e.AnimateTo("sc", target, motion::snap());
}

}  // namespace

Element winIconButton(Context& ctx, const setupPalette& p, std::string_view key,
                      const weft::ui::SVG* icon, bool danger, std::string_view tooltip, bool spin) {
  ctx.Key(key);
  Element b =
      weft::ui::ButtonBase(ctx).Size(28, 28).Center().Radius(8).Label(tooltip).FocusRing(false);
  const bool hovered = b.Hovered();
  // At rest the face is transparent; hovering fades it to the hover colour, or to danger for the
  // close button.
  const Color face = hovered ? (danger ? p.danger : p.hover) : Transparent;
  const Color ink = hovered ? (danger ? kWhite : p.strong) : p.muted;
  const float sc = pressScale(b, 0.92f, 1.04f);
  b.Scale(sc, sc).Background(b.AnimateColor("bg", face, motion::colour()));
  // The rotation is animated only for spinning buttons; other buttons get 0 and no "rot"
  // animation.
  const float rot = spin ? b.AnimateTo("rot", hovered ? 22.0f : 0.0f, motion::snap()) : 0.0f;
  b.Children([&] {
    Element i = weft::ui::Icon(ctx, icon).Size(14, 14).TextColor(ink);
    if (spin) i.Rotate(rot);
  });
  return b.Tooltip(tooltip);
}

Element surfaceCard(Context& ctx, const setupPalette& p, std::string_view key, float padding,
                    float gap) {
  ctx.Key(key);
  return weft::ui::Column(ctx)
      .Padding(padding)
      .Gap(gap)
      .Radius(18)
      .Background(p.card)
      .Border(1, p.border)
      .InsetShadow(0, 1, 0, 0, p.cardHighlight)
      .Shadow(0, 14, 34, -8, p.shadow);
}

Element primaryButton(Context& ctx, const setupPalette& /*p*/, std::string_view key,
                      std::string_view text, bool shimmer, const buttonColors& colors) {
  ctx.Key(key);
  Element b =
      weft::ui::ButtonBase(ctx).Height(44).Center().Radius(12).Clip().Label(text).FocusRing(false);
  const float sc = pressScale(b, 0.985f, 1.012f);
  b.Scale(sc, sc);
  const bool hovered = b.Hovered();
  // The face's three gradient colours, each one step lighter while hovered.
  const Color mid = b.AnimateColor("mid", hovered ? colors.light : colors.base, motion::colour());
  const Color top = b.AnimateColor("top", hovered ? colors.hover : colors.light, motion::colour());
  const Color bot = b.AnimateColor("bot", hovered ? colors.base : colors.deep, motion::colour());
  b.Shadow(0, 10, 24, -6, colors.shadow).InsetShadow(0, 1, 0, 0, kWhite.Alpha(0.24f));
  // The gradient face and the optional shimmer are drawn by the painting from primaryFace. The
  // Clip set above keeps them inside the rounded corners.
  b.Draw(primaryFace(top, mid, bot, shimmer));
  b.Children([&] {
    ctx.Key("label");
    label(ctx, text, 14.5f, 600, kWhite);
  });
  return b;
}

Element secondaryButton(Context& ctx, const setupPalette& p, std::string_view key,
                        std::string_view text) {
  ctx.Key(key);
  Element b = weft::ui::ButtonBase(ctx).Center().Radius(11).Label(text).FocusRing(false).Border(
      1, p.border);
  const bool pressed = b.Pressed(), hovered = b.Hovered();
  // The face eases toward the press colour while held, the hover colour while hovered, and cardAlt
  // otherwise.
  const Color face = pressed ? p.press : hovered ? p.hover : p.cardAlt;
  const float sc = pressScale(b, 0.98f, 1.01f);
  b.Scale(sc, sc).Background(b.AnimateColor("bg", face, motion::colour()));
  b.Children([&] {
    ctx.Key("label");
    label(ctx, text, 13, 500, p.text);
  });
  return b;
}

Element optionCheck(Context& ctx, const setupPalette& p, std::string_view key,
                    std::string_view text, bool* flag) {
  ctx.Key(key);
  Element b = weft::ui::ButtonBase(ctx)
                  .Role(weft::ui::Role::Checkbox)
                  .Checked(*flag)
                  .Label(text)
                  .Gap(8)
                  .AlignItems(Align::Center)
                  .Padding(3, 2)
                  .Radius(6)
                  .FocusRing(false);
  // The flag is flipped before `on` is read, so the box drawn in this pass already shows the new
  // state.
  if (b.Clicked()) *flag = !*flag;
  const bool on = *flag;
  b.Children([&] {
    // The inner box key is derived from the control key, keeping it unique per checkbox, such as
    // opt-desktop-box.
    ctx.Key(std::string(key) + "-box");
    Element box = weft::ui::Box(ctx).Size(16, 16).Radius(5).Center().Shrink(0);
    box.Background(box.AnimateColor("bg", on ? p.accent : p.inputBg, motion::colour()));
    // Unchecked, the pop value rests at 0.92 unapplied, so checking springs
    // the box from 0.92 to 1.
    const float pop = box.AnimateTo("pop", on ? 1.0f : 0.92f, motion::snap());
    if (on) {
      box.Scale(pop, pop).Children(
          [&] { weft::ui::Icon(ctx, icons().check).Size(11, 11).TextColor(kWhite); });
    } else {
      // Only the unchecked box has a border; the checked one is filled with accent and holds the
      // check icon.
      box.Border(1.2f, p.inputBorder);
    }
    label(ctx, text, 12.5f, 400, p.text);
  });
  return b;
}

Element celebrationBadge(Context& ctx, const setupPalette& p, std::string_view key,
                         weft::ui::Time entered, bool checkMark) {
  ctx.Key(key);
  Element b =
      weft::ui::Box(ctx).Size(54, 54).Center().Shrink(0).Draw(badgePainting(p, entered, checkMark));
  if (!checkMark) {
    // Without a check mark the trash icon sits on top of the painting in the success colour.
    b.Children([&] { weft::ui::Icon(ctx, icons().trash).Size(22, 22).TextColor(p.success); });
  }
  return b;
}

void insetValue(Context& ctx, const setupPalette& p, std::string_view key, std::string_view caption,
                const std::string& value) {
  ctx.Key(key);
  weft::ui::Column(ctx)
      .Padding(10, 12)
      .Radius(11)
      .Gap(3)
      .Background(p.cardAlt)
      .Border(1, p.border)
      .Children([&] {
        // Both texts may wrap, so a long directory path is shown whole instead of cut off.
        label(ctx, caption, 11, 400, p.faint, false);
        // The value can be selected, so the user can copy the path.
        label(ctx, value, 12, 400, p.text, false).Selectable();
      });
}

void alertBadge(Context& ctx, std::string_view key, Color soft, Color ink) {
  ctx.Key(key);
  weft::ui::Box(ctx).Size(46, 46).Radius(13).Center().Background(soft).Shrink(0).Children(
      [&] { weft::ui::Icon(ctx, icons().alert).Size(22, 22).TextColor(ink); });
}

}  // namespace lumio::setup
