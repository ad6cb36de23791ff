#include "weft/ui/state.h"

namespace weft::ui {

void state::clear() {
  std::string keepText = std::move(editorText);
  keepText.clear();
  std::string keepLayoutText = std::move(text);
  keepLayoutText.clear();
  *this = state{};
  editorText = std::move(keepText);
  text = std::move(keepLayoutText);
}

}  // namespace weft::ui
