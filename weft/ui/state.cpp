#include "weft/ui/state.h"

namespace weft::ui {

void state::clear() {
  std::string keepText = std::move(editorText);
  keepText.clear();
  layoutRecord keepLayout = std::move(layout);
  keepLayout.children.clear();
  textCacheEntry keepCache[2] = {std::move(textCache[0]), std::move(textCache[1])};
  *this = state{};
  editorText = std::move(keepText);
  layout.children = std::move(keepLayout.children);
  for (int i = 0; i < 2; ++i) {
    textCache[i].text = std::move(keepCache[i].text);
    textCache[i].text.clear();
    textCache[i].layout.Lines = std::move(keepCache[i].layout.Lines);
    textCache[i].layout.Lines.clear();
  }
}

}  // namespace weft::ui
