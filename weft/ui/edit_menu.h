// The edit menu of text inputs: a secondary click (or the context-menu key,
// or Shift+F10) on an input asks for it, the end of a build pass opens it,
// and while open it is built in every pass as a drawn panel of the window's
// own elements, placed at the request position and kept inside the window.
// Pointer and keyboard move its highlight; a chosen item's command goes to
// the input's editor, applied in the next build.
//
// UI thread only. One menu per runtime (engine::editing->menu).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "weft/internal/platform/surface_event.h"

namespace weft::ui {

class editor;
class engine;

struct menuItem {
  std::string command;  // empty for a separator
  std::string label;
  bool enabled = false;
  bool separator() const { return command.empty(); }
};

// The items of an editor's menu with their enabled states; `locale` picks
// the labels' language from the framework catalog.
std::vector<menuItem> EditItems(const editor& ed, bool disabled, std::string_view locale);

class editMenu {
 public:
  // The request: the element whose menu is wanted and where (window
  // coordinates); a secondary press waiting for its release.
  uint64_t asked = 0;
  float askX = 0, askY = 0;
  bool askKey = false;
  uint64_t release = 0;

  // The open menu.
  bool open = false;
  uint64_t id = 0;       // the element it belongs to (and whose editor gets the commands)
  float dx = 0, dy = 0;  // request position relative to the element's top-left
  uint64_t opened = 0;   // frame
  int hi = -1;           // highlighted item
  bool first = false;    // highlight the first item when built
  float pointerX = 0, pointerY = 0;
  int activate = -1;   // Enter or Space: clicked in the next pass
  uint64_t panel = 0;  // the panel's id once built
  std::vector<menuItem> items;
  std::vector<uint64_t> itemIds;

  void close() {
    open = false;
    hi = activate = -1;
    panel = 0;
    items.clear();
    itemIds.clear();
  }
  // Moves the highlight to the next (+1) or previous (-1) item that is
  // not a separator, wrapping.
  void step(int dir);
};

// Hooks of the runtime's input (each answers whether it took the event).
bool menuPointerDown(engine& rt, const platform::SurfaceEvent& ev);
bool menuPointerUp(engine& rt, int button, bool cancel);
bool menuKey(engine& rt, const platform::SurfaceEvent& ev);
bool menuText(engine& rt, const platform::SurfaceEvent& ev);
// Resolves a request and builds the open menu (each build pass, after the
// view function).
void buildEditMenu(engine& rt);

}  // namespace weft::ui
