// The wizard's reusable controls. Each builds keyed elements (so hover and
// animation state survive from pass to pass), takes the palette it is
// coloured with and returns its outer element, to which callers add sizes,
// padding and grow factors, and which they ask `Clicked`. Main thread, inside
// the view function's build pass.
#pragma once

#include <string>
#include <string_view>

#include "cmd/lumio-setup/ui/palette.h"
#include "weft/ui/element.h"
#include "weft/ui/time.h"

namespace lumio::setup {

using weft::ui::Context;
using weft::ui::Element;

// A text in the wizard's type scale: size, weight and colour, optionally on
// one line (a single-line text that does not fit ends in an ellipsis).
Element label(Context& ctx, std::string_view text, float size, int weight, Color color,
              bool singleLine = true);

// A 28 × 28 title-bar button holding a 14 × 14 icon: muted at rest; while
// hovered the face turns `hover` (or `danger`, with a white icon, when
// `danger`), and with `spin` the icon turns by 22°.
Element winIconButton(Context& ctx, const setupPalette& p, std::string_view key,
                      const weft::ui::SVG* icon, bool danger, std::string_view tooltip, bool spin);

// A rounded card with a top highlight and a soft drop shadow; the caller adds
// the children.
Element surfaceCard(Context& ctx, const setupPalette& p, std::string_view key, float padding,
                    float gap);

// The 44-pixel call-to-action button with a gradient face, a scale spring on
// hover and press and, when `shimmer` is set, a highlight that sweeps across
// it every 4.6 s.
Element primaryButton(Context& ctx, const setupPalette& p, std::string_view key,
                      std::string_view text, bool shimmer, const buttonColors& colors);

// A quiet bordered button; height and horizontal padding are the caller's.
Element secondaryButton(Context& ctx, const setupPalette& p, std::string_view key,
                        std::string_view text);

// A checkbox with a label; a click inverts *flag in the same pass.
Element optionCheck(Context& ctx, const setupPalette& p, std::string_view key,
                    std::string_view text, bool* flag);

// The 54 × 54 badge of the done screens: a disc that springs in with a ring
// burst and confetti, then draws a check mark (`checkMark`) or shows the
// trash icon. `entered` is when the screen was first shown (0: show the
// final picture).
Element celebrationBadge(Context& ctx, const setupPalette& p, std::string_view key,
                         weft::ui::Time entered, bool checkMark);

// A bordered inset box with a faint caption over a selectable value (the
// install and uninstall directories).
void insetValue(Context& ctx, const setupPalette& p, std::string_view key, std::string_view caption,
                const std::string& value);

// A 46 × 46 rounded badge holding the alert icon in `ink` on `soft`.
void alertBadge(Context& ctx, std::string_view key, Color soft, Color ink);

}  // namespace lumio::setup
