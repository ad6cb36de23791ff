/*
 * Builds each preset once, on its first call, as a function-local static and returns a reference
 * to it, so every caller shares one object; spring() sets the toolkit's spring duration and
 * bounce, while colour() sets a plain duration with Oklab mixing.
 */
#include "cmd/lumio-setup/ui/motion.h"

namespace lumio::setup::motion {
namespace {

using weft::ui::Animation;
using weft::ui::Millisecond;

Animation spring(int ms, float bounce) {
  Animation a;
  a.Spring.Duration = ms * Millisecond;
  a.Spring.Bounce = bounce;
  return a;
}

}  // namespace

const Animation& snap() {
  static const Animation a = spring(220, 0.16f);
  return a;
}

const Animation& colour() {
  static const Animation a = [] {
    Animation c;
    c.Duration = 180 * Millisecond;
    c.Oklab = true;
    return c;
  }();
  return a;
}

const Animation& panel() {
  static const Animation a = spring(300, 0.12f);
  return a;
}

const Animation& screen() {
  static const Animation a = spring(360, 0.14f);
  return a;
}

const Animation& progressBar() {
  static const Animation a = spring(320, 0);
  return a;
}

}  // namespace lumio::setup::motion
