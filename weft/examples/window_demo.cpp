// Opens a window (640 × 480 DIPs, hidden title bar) whose content paints one solid colour,
// then closes cleanly: when the user closes it, or after --seconds N. The
// content talks to the window through the framework's content join directly;
// applications normally get their content from the UI toolkit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "weft/app.h"
#include "weft/internal/app/conn.h"
#include "weft/timer.h"
#include "weft/window.h"

namespace {

weft::WindowOptions demoWindowOptions() {
  weft::WindowOptions o;
  o.Title = "Weft window demo";
  o.Width = 640;
  o.Height = 480;
  o.TitleBarStyle = "hidden";
  o.BackgroundColor = "#2f6feb";
  return o;
}

// A content that fills its surface with one colour on every frame.
class solidContent : public weft::Content {
 public:
  explicit solidContent(weft::Rgba c) : color_(c) {}

  void AttachContent(const std::shared_ptr<weft::Conn>& conn) override {
    conn_ = conn;
    conn->Event = [this](weft::platform::SurfaceEvent& e) {
      if (e.Kind != weft::platform::SurfaceEventKind::kFrame) return false;
      draw();
      return true;
    };
    conn->Detach = [this] { conn_.reset(); };
    conn->Surface->RequestFrame();
  }

 private:
  void draw() {
    if (!conn_) return;
    auto* s = conn_->Surface;
    auto size = s->Size();
    int w = static_cast<int>(size.Width * size.Scale + 0.5);
    int h = static_cast<int>(size.Height * size.Scale + 0.5);
    if (w <= 0 || h <= 0) return;
    pixels_.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels_.size(); i += 4) {
      pixels_[i] = color_.B;
      pixels_[i + 1] = color_.G;
      pixels_[i + 2] = color_.R;
      pixels_[i + 3] = 255;
    }
    s->PresentPixels(pixels_, w * 4, w, h);
    if (auto* ff = dynamic_cast<weft::platform::FirstFrameSurface*>(s)) ff->FirstFrame();
    if (!ready_) {
      ready_ = true;
      conn_->Post(conn_->Ready);
    }
  }

  weft::Rgba color_;
  std::shared_ptr<weft::Conn> conn_;
  std::vector<uint8_t> pixels_;
  bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  int seconds = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  weft::OneShotTimer closer;
  weft::App.SetName("Weft window demo");
  weft::App.WhenReady([&] {
    weft::WindowOptions o = demoWindowOptions();
    o.Content = std::make_shared<solidContent>(weft::Rgba{0x2f, 0x6f, 0xeb, 0xff});
    auto w = weft::NewWindow(o);
    w->onClosed.add([] { std::fprintf(stderr, "weft demo: window closed\n"); });
    if (seconds > 0) {
      closer.Start(std::chrono::milliseconds(seconds * 1000), [] { weft::App.Quit(); });
    }
  });
  auto st = weft::App.Run();
  closer.Stop();
  if (!st) {
    std::fprintf(stderr, "%s\n", st.error().Message().c_str());
    return 1;
  }
  std::fprintf(stderr, "weft demo: quit cleanly\n");
  return 0;
}
