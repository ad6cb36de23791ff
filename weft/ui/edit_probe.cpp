// A window with one text input, for driving editing with real input
// (xdotool under Wine + Xvfb): typing, the clipboard shortcuts, the input's
// drawn edit menu. It prints what it observed, one line each, to stdout:
//   ready <client origin x> <y>      the first frame is shown
//   box input <x> <y> <w> <h>        the input's box in client pixels
//   box secret <x> <y> <w> <h>       the password input's box
//   value <text>                     the bound string changed
//   secret <text>                    the password input's string changed
//   menu open <label>|<label>|...    the edit menu opened ("-": separator)
//   menu closed                      it closed
// With --native the edit menu is the window's native pop-up menu instead.
// The window is the framework's own content (View): painted, presented,
// with the window's clipboard and input method. Below the input sits a
// password input that takes at most 8 characters.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "weft/app.h"
#include "weft/i18n/catalog.h"
#include "weft/i18n/file_system.h"
#include "weft/ui/content.h"
#include "weft/ui/edit_menu.h"
#include "weft/ui/engine.h"
#include "weft/ui/text_input.h"
#include "weft/ui/window_host.h"
#include "weft/window.h"

namespace {

using namespace weft::ui;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

struct probe {
  std::string value, secret;
  bool native = false;
  uint64_t input = 0, secretInput = 0;
  bool menuShown = false;
  std::shared_ptr<Content> content;

  void view(Context& c) {
    c.SetMenuPresentation(native ? MenuPresentation::Native : MenuPresentation::Drawn);
    const Theme& t = *c.CurrentTheme();
    Column(c).Padding(60, 40).Gap(12).Children([&] {
      Text(c, "Install directory");
      c.Key("dir");
      Element e = TextInputBase(c, &value)
                      .Size(360, 34)
                      .Padding(0, 10)
                      .Border(1, t.Border)
                      .Radius(6)
                      .Placeholder("C:\\Program Files");
      input = e.id();
      if (e.Changed()) say("value " + value);
      Text(c, "Password");
      c.Key("secret");
      Element p = TextInputBase(c, &secret)
                      .Size(360, 34)
                      .Padding(0, 10)
                      .Border(1, t.Border)
                      .Radius(6)
                      .Password()
                      .MaxLength(8);
      secretInput = p.id();
      if (p.Changed()) say("secret " + secret);
    });
    report();
  }

  void report() {
    engine* rt = content && content->host() ? content->host()->runtime() : nullptr;
    if (rt == nullptr) return;
    const editMenu& m = *rt->editing->menu;
    if (m.open && !m.items.empty() && !menuShown) {
      std::string labels;
      for (const menuItem& it : m.items) {
        if (!labels.empty()) labels += "|";
        labels += it.separator() ? "-" : it.label;
      }
      menuShown = true;
      say("menu open " + labels);
    } else if (!m.open && menuShown) {
      menuShown = false;
      say("menu closed");
    }
  }

  void announce() {
    engine* rt = content && content->host() ? content->host()->runtime() : nullptr;
    HWND w = FindWindowW(nullptr, L"Edit probe");
    if (rt == nullptr || w == nullptr) {
      say("no window");
      return;
    }
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    const float scale = rt->build.scale;
    const std::pair<const char*, uint64_t> boxes[] = {{"input", input}, {"secret", secretInput}};
    for (const auto& [name, id] : boxes) {
      if (state* st = rt->stateOf(id)) {
        say(std::string("box ") + name + " " + std::to_string(static_cast<int>(st->x * scale)) +
            " " + std::to_string(static_cast<int>(st->y * scale)) + " " +
            std::to_string(static_cast<int>(st->w * scale)) + " " +
            std::to_string(static_cast<int>(st->h * scale)));
      }
    }
    say("ready " + std::to_string(origin.x) + " " + std::to_string(origin.y));
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The probe speaks English and Chinese, so WEFT_LOCALE can pick the
  // framework's Chinese menu texts.
  static const weft::i18n::EmbeddedFile files[] = {
      {"en.json", R"({"title": "Edit probe"})"},
      {"zh-Hans.json", R"({"title": "Edit probe"})"},
  };
  if (auto c = weft::i18n::NewCatalog(weft::i18n::EmbeddedFS(files), "en")) {
    weft::i18n::Register(*c);
  }
  probe p;
  p.native = argc > 1 && std::string(argv[1]) == "--native";
  std::shared_ptr<weft::Window> window;
  weft::App.SetName("Edit probe");
  weft::App.WhenReady([&] {
    weft::WindowOptions o;
    o.Title = "Edit probe";
    o.Width = 560;
    o.Height = 400;
    p.content = View([&p](Context& c) { p.view(c); });
    o.Content = p.content;
    window = weft::NewWindow(o);
    window->onReadyToShow.add([&p] { weft::mainLoop.post([&p] { p.announce(); }); });
  });
  auto st = weft::App.Run();
  window.reset();
  if (!st) {
    say(st.error().Message());
    return 1;
  }
  return 0;
}
