/*
 * Resets a per-element record to defaults, moving its two strings and animation list out and back
 * so their emptied storage survives for reuse.
 */
#include "weft/ui/state.h"

namespace weft::ui {

void state::clear() {
  std::string keepText = std::move(editorText);
  keepText.clear();
  std::string keepLayoutText = std::move(text);
  keepLayoutText.clear();
  valueAnimations keepAnimations = std::move(animations);
  keepAnimations.clear();
  *this = state{};
  animations = std::move(keepAnimations);
  editorText = std::move(keepText);
  text = std::move(keepLayoutText);
}

}  // namespace weft::ui
