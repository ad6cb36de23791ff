// A window for driving the input path with real input (xdotool under Wine +
// Xvfb): the Win32 backend's translation, the UI runtime's hit testing,
// clicks, focus, tooltips, wheel scrolling and window dragging. It prints
// what the view observed, one line each, to stdout:
//   ready <client origin x> <y>      the first frame is shown
//   box <name> <x> <y> <w> <h>       an element's box in client pixels
//   click|double <name>              the view saw Clicked / DoubleClicked
//   focus <name>, tooltip shown|hidden, scroll <y>, theme dark|light
//   window <x> <y>                   where the window is (after a frame)
// With PROBE_TRACE set it also says every surface event it receives.
// `--broadcast` instead tells every top-level window that the colour
// scheme changed (WM_SETTINGCHANGE "ImmersiveColorSet") and exits.
//
// The window's content here is a small stand-in host joining the runtime
// to the window: the runtime, not the presenting, is under test. Frames
// show the theme's background only.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "weft/app.h"
#include "weft/internal/app/conn.h"
#include "weft/testing/fixed_box_measurer.h"
#include "weft/timer.h"
#include "weft/ui/engine.h"
#include "weft/window.h"

namespace {

using namespace weft::ui;

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

class probeContent : public weft::Content, public host {
 public:
  void AttachContent(const std::shared_ptr<weft::Conn>& conn) override {
    conn_ = conn;
    measurer_.Advance = 0.6f;
    rt_ = std::make_unique<engine>([this](Context& c) { view(c); }, this);
    conn->Event = [this](weft::platform::SurfaceEvent& e) {
      if (std::getenv("PROBE_TRACE") && e.Kind != weft::platform::SurfaceEventKind::kFrame)
        say("event " + std::to_string(static_cast<int>(e.Kind)) + " " + std::to_string(e.X) + " " +
            std::to_string(e.Y) + " pressed " + std::to_string(rt_->pressedId));
      return rt_ && rt_->event(e);
    };
    conn->ThemeChanged = [this] {
      say(std::string("theme ") + (conn_->IsDark && conn_->IsDark() ? "dark" : "light"));
      if (rt_) rt_->requestFrame();
    };
    conn->ActiveChanged = [this] {
      if (rt_) rt_->requestFrame();
    };
    conn->Detach = [this] {
      timer_.Stop();
      rt_.reset();
      conn_.reset();
    };
    conn->Surface->RequestFrame();
  }

  // host
  ContentSize size() override {
    auto s = conn_->Surface->Size();
    return {static_cast<float>(s.Width), static_cast<float>(s.Height), static_cast<float>(s.Scale)};
  }
  TextMeasurer* textSystem() override { return &measurer_; }
  Time now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void requestFrame() override {
    if (conn_) conn_->Surface->RequestFrame();
  }
  void repaintTimer(Time t) override { afterTimer(t); }
  void afterTimer(Time t) override {
    if (t == 0) return;
    const auto ms = std::max<Time>((t - now()) / 1'000'000, 0);
    std::weak_ptr<weft::Conn> weak = conn_;
    timer_.Start(std::chrono::milliseconds(ms + 1), [weak] {
      if (auto c = weak.lock()) c->Invalidate();
    });
  }
  bool isDark() override { return conn_->IsDark && conn_->IsDark(); }
  void present(const presentedFrame&) override {
    auto* s = conn_->Surface;
    const auto sz = s->Size();
    const int w = static_cast<int>(sz.Width * sz.Scale + 0.5);
    const int h = static_cast<int>(sz.Height * sz.Scale + 0.5);
    if (w <= 0 || h <= 0) return;
    const Color bg = rt_->defaultTheme ? rt_->defaultTheme->Background : Color{};
    pixels_.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels_.size(); i += 4) {
      pixels_[i] = bg.B;
      pixels_[i + 1] = bg.G;
      pixels_[i + 2] = bg.R;
      pixels_[i + 3] = 255;
    }
    s->PresentPixels(pixels_, w * 4, w, h);
    report();
    if (auto* ff = dynamic_cast<weft::platform::FirstFrameSurface*>(s)) ff->FirstFrame();
    if (!ready_) {
      ready_ = true;
      conn_->Post(conn_->Ready);
      conn_->Post([this] { announce(); });
    }
  }
  void invalidate() override {
    if (conn_) conn_->Invalidate();
  }
  void setCursor(int c) override { conn_->Surface->SetCursor(c); }
  void startDrag() override { conn_->StartDrag(); }
  void titleBarDoubleClicked() override { conn_->TitleBarDoubleClicked(); }

 private:
  void view(Context& c) {
    Column(c).Children([&] {
      named(c, "title", Row(c).Height(44).Padding(0, 12).DragWindow().Children([&] {
        Text(c, "Input probe");
      }));
      Row(c).Padding(20).Gap(20).AlignItems(Align::Start).Children([&] {
        for (const char* name : {"a", "b", "tip"}) {
          c.Key(name);
          Element b = ButtonBase(c).Size(80, 40).Background(RGBA(0x33, 0x66, 0xcc, 0xff));
          if (std::strcmp(name, "tip") == 0) b.Tooltip("tip text");
          named(c, name, b);
          if (b.Clicked()) say(std::string("click ") + name);
          if (b.DoubleClicked()) say(std::string("double ") + name);
        }
      });
      Element list = Column(c).Height(100).Width(200).ScrollY();
      named(c, "list", list);
      list.Children([&] {
        for (int i = 0; i < 10; ++i)
          Box(c).Height(30).Background(RGBA(0, 0, 0, i % 2 ? 0x20 : 0x40));
      });
    });
  }

  void named(Context&, const std::string& name, Element e) { ids_[name] = e.id(); }

  // What changed since the last frame, said once.
  void report() {
    RECT r{};
    GetWindowRect(GetAncestor(static_cast<HWND>(conn_->Surface->Native().Window), GA_ROOT), &r);
    if (r.left != windowX_ || r.top != windowY_) {
      windowX_ = r.left;
      windowY_ = r.top;
      say("window " + std::to_string(r.left) + " " + std::to_string(r.top));
    }
    const uint64_t tip = rt_->tipShown;
    if ((tip != 0) != tipShown_) {
      tipShown_ = tip != 0;
      say(tipShown_ ? "tooltip shown" : "tooltip hidden");
    }
    if (rt_->focused != focused_) {
      focused_ = rt_->focused;
      for (auto& [name, id] : ids_) {
        if (id == focused_) say("focus " + name);
      }
    }
    if (state* st = rt_->stateOf(ids_["list"]); st != nullptr && st->scrollY != scrollY_) {
      scrollY_ = st->scrollY;
      say("scroll " + std::to_string(static_cast<int>(scrollY_)));
    }
  }

  void announce() {
    if (!rt_) return;
    HWND surface = static_cast<HWND>(conn_->Surface->Native().Window);
    POINT origin{0, 0};
    ClientToScreen(surface, &origin);
    const float scale = size().Scale;
    for (auto& [name, id] : ids_) {
      if (state* st = rt_->stateOf(id)) {
        say("box " + name + " " + std::to_string(static_cast<int>(st->x * scale)) + " " +
            std::to_string(static_cast<int>(st->y * scale)) + " " +
            std::to_string(static_cast<int>(st->w * scale)) + " " +
            std::to_string(static_cast<int>(st->h * scale)));
      }
    }
    say("ready " + std::to_string(origin.x) + " " + std::to_string(origin.y));
  }

  std::shared_ptr<weft::Conn> conn_;
  std::unique_ptr<engine> rt_;
  FixedBoxMeasurer measurer_;
  weft::OneShotTimer timer_;
  std::vector<uint8_t> pixels_;
  std::map<std::string, uint64_t> ids_;
  bool ready_ = false, tipShown_ = false;
  uint64_t focused_ = 0;
  float scrollY_ = 0;
  LONG windowX_ = -100000, windowY_ = -100000;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--broadcast") == 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                        reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 2000,
                        &result);
    return 0;
  }
  weft::App.SetName("Weft input probe");
  weft::App.WhenReady([] {
    weft::WindowOptions o;
    o.Title = "Weft input probe";
    o.Width = 400;
    o.Height = 300;
    o.TitleBarStyle = "hidden";
    o.TitleBarHeight = 44;
    o.HideWindowButtons = true;
    o.Content = std::make_shared<probeContent>();
    auto w = weft::NewWindow(o);
    w->onClosed.add([] { weft::App.Quit(); });
  });
  return weft::App.Run().has_value() ? 0 : 1;
}
