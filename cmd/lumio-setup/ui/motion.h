// The wizard's animation presets: every animated value of the screens uses
// one of these (the curves themselves are the toolkit's).
#pragma once

#include "weft/ui/animation.h"

namespace lumio::setup::motion {

// Button scale, icon rotation and checkbox pop: spring, 220 ms, bounce 0.16.
const weft::ui::Animation& snap();
// Every animated background, border and gradient colour: 180 ms, the default
// easing, mixed in Oklab.
const weft::ui::Animation& colour();
// The custom-options panel and its chevron: spring, 300 ms, bounce 0.12.
const weft::ui::Animation& panel();
// The entrance of each screen: spring, 360 ms, bounce 0.14.
const weft::ui::Animation& screen();
// The progress bar's displayed fraction: spring, 320 ms, no overshoot.
const weft::ui::Animation& progressBar();

}  // namespace lumio::setup::motion
