#include "weft/ui/state.h"

namespace weft::ui {

void state::clear() {
  std::string keepText = std::move(editorText);
  keepText.clear();
  std::string keepLayoutText = std::move(text);
  keepLayoutText.clear();
  textCacheEntry keepCache[2] = {std::move(textCache[0]), std::move(textCache[1])};
  *this = state{};
  editorText = std::move(keepText);
  text = std::move(keepLayoutText);
  for (int i = 0; i < 2; ++i) {
    textCache[i].layout.Lines = std::move(keepCache[i].layout.Lines);
    textCache[i].layout.Lines.clear();
  }
}

}  // namespace weft::ui
