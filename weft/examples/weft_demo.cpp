// weft-demo: a showcase of what a weft window draws — Chinese and Latin text
// at several sizes and weights, rounded cards with borders and shadows,
// linear, radial and conic gradients, an SVG icon, a PNG picture and a path
// that a Draw callback animates — in the setup program's window preset, drawn
// at the display's scale.
//
//   weft-demo [--seconds N] [--animate S] [--capture FILE.png]
//
// --seconds N   quit after N seconds (default: run until the window closes)
// --animate S   the path animates for S seconds, then nothing moves
//               (default 3; negative: forever)
// --capture F   once the animation has stopped and a still frame is up,
//               write the window's Capture() as a PNG to F
// Progress goes to stderr as lines beginning "weft demo: ".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "weft/app.h"
#include "weft/examples/demo_assets.h"
#include "weft/internal/app/conn.h"
#include "weft/internal/raster/png_io.h"
#include "weft/timer.h"
#include "weft/ui/content.h"
#include "weft/ui/element.h"
#include "weft/ui/image_source.h"
#include "weft/ui/painter.h"
#include "weft/ui/png_source.h"
#include "weft/ui/window_host.h"
#include "weft/window.h"

namespace {

using namespace weft::ui;

struct options {
  int seconds = 0;
  double animate = 3;
  std::string capture;
};

void say(const std::string& what) { std::fprintf(stderr, "weft demo: %s\n", what.c_str()); }

options parse(int argc, char** argv) {
  options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) {
      o.seconds = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--animate") == 0) {
      o.animate = std::atof(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--capture") == 0) {
      o.capture = argv[i + 1];
    }
  }
  return o;
}

// What the view shows: decoded once, kept for the life of the window.
struct showcase {
  std::shared_ptr<SVG> icon;
  std::shared_ptr<Bitmap> photo;
  Time animateUntil = 0;  // 0: forever (set on the first frame)
  double animateSeconds = 3;
  bool stillAnnounced = false;
};

// A titled card. Side by side in a row, cards share its width (`share`);
// in the page's column each takes the height its content needs.
Element card(Context& ctx, std::string_view title, const std::function<void()>& body,
             bool share = false) {
  Element e = Column(ctx);
  if (share) e.Grow(1).Basis(0);
  return e.Background(Hex("#ffffff"))
      .Radius(14)
      .Border(1, Hex("#dde3ee"))
      .Shadow(0, 6, 18, 0, RGBA(20, 30, 60, 46))
      .Padding(14)
      .Gap(8)
      .Children([&] {
        Text(ctx, title).FontSize(13).FontWeight(600).TextColor(Hex("#5b6478"));
        body();
      });
}

void gradients(Context& ctx) {
  Row(ctx).Gap(8).Height(64).AlignItems(Align::Stretch).Children([&] {
    Box(ctx).Grow(1).Draw([](Painter& p, Rect r) {
      p.FillGradient(r, 10, LinearGradient{Hex("#2f6feb"), Hex("#eb4f9f"), 120});
    });
    Box(ctx).Grow(1).Draw([](Painter& p, Rect r) {
      p.FillRadialGradient(
          r, 10,
          RadialGradient{{{Hex("#fff3b0"), 0}, {Hex("#ff7a45"), 0.6f}, {Hex("#7a1f5c"), 1}}});
    });
    Box(ctx).Grow(1).Draw([](Painter& p, Rect r) {
      Path ring;
      const float rad = std::min(r.W, r.H) / 2 - 8;
      ring.Circle(r.X + r.W / 2, r.Y + r.H / 2, rad);
      p.StrokePathConicGradient(ring,
                                ConicGradient{{{Hex("#ff4d4f"), 0},
                                               {Hex("#faad14"), 0.33f},
                                               {Hex("#52c41a"), 0.66f},
                                               {Hex("#ff4d4f"), 1}},
                                              {},
                                              0},
                                10);
    });
  });
}

void wave(Context& ctx, showcase& show) {
  Box(ctx).Height(72).Draw([&show](Painter& p, Rect r) {
    const Time now = p.Now();
    const bool moving = show.animateSeconds < 0 || now < show.animateUntil;
    const double t = moving ? double(now % (4 * weft::ui::Second)) / 1e9
                            : 0.0;  // still: the wave's resting phase
    Path path;
    const int n = 48;
    for (int i = 0; i <= n; ++i) {
      const float x = r.X + r.W * float(i) / n;
      const float y = r.Y + r.H / 2 + float(std::sin(i / 6.0 + t * 2 * 3.14159265) * r.H * 0.35);
      if (i == 0) {
        path.MoveTo(x, y);
      } else {
        path.LineTo(x, y);
      }
    }
    path.Join(LineJoin::Round);
    p.StrokePath(path, 3, Hex("#2f6feb"));
    if (moving) p.AnimationFrameRate(60);
  });
}

void view(Context& ctx, showcase& show) {
  const Time now = ctx.Now();
  if (show.animateUntil == 0) {
    show.animateUntil = now + static_cast<Time>(show.animateSeconds * 1e9);
  }
  const bool moving = show.animateSeconds < 0 || now < show.animateUntil;
  if (moving) {
    ctx.After(16 * Millisecond);
  } else if (!show.stillAnnounced) {
    show.stillAnnounced = true;
    say("animation stopped");
  }
  const float angle = moving ? float((now % (3 * Second)) / 1e9 * 120.0) : 0.f;
  // The showcase is a light page in either system palette: it paints its
  // own page and gives its texts their colour.
  Column(ctx)
      .Fill()
      .Background(Hex("#f3f5f9"))
      .TextColor(Hex("#1d2433"))
      .Padding(56, 20, 20, 20)
      .Gap(14)
      .Children([&] {
        Row(ctx).DragWindow().AlignItems(Align::Center).Gap(12).Children([&] {
          Icon(ctx, show.icon.get()).Size(40, 40).Rotate(angle);
          Column(ctx).Gap(2).Children([&] {
            Text(ctx, "Weft 演示 · Showcase")
                .FontSize(24)
                .FontWeight(700)
                .TextColor(Hex("#1d2433"));
            Text(ctx, "在设备像素上清晰绘制 — drawn crisp at device scale")
                .FontSize(13)
                .TextColor(Hex("#5b6478"));
          });
        });
        Row(ctx).Gap(12).Children([&] {
          card(
              ctx, "文字 Text",
              [&] {
                Text(ctx, "你好，世界").FontSize(28).FontWeight(800).TextColor(Hex("#1d2433"));
                Text(ctx, "Hello, world").FontSize(20).FontWeight(300).TextColor(Hex("#1d2433"));
                Text(ctx, "安装 Lumio 0.4 · Install").FontSize(15).FontWeight(600);
                Text(ctx, "小字 small print 12px").FontSize(12).TextColor(Hex("#7a8499"));
              },
              true);
          card(
              ctx, "图像 Pictures",
              [&] {
                Row(ctx).Gap(10).AlignItems(Align::Center).Children([&] {
                  Icon(ctx, show.icon.get()).Size(48, 48);
                  Image(ctx, show.photo.get()).Size(120, 80).Radius(10).Clip();
                });
              },
              true);
        });
        card(ctx, "渐变 Gradients: linear · radial · conic", [&] { gradients(ctx); });
        card(ctx, "路径 Path (Draw callback)", [&] { wave(ctx, show); });
        Text(ctx, "缩放 scale " + std::to_string(ctx.Size().Scale).substr(0, 4))
            .FontSize(12)
            .TextColor(Hex("#7a8499"));
      });
}

// The setup program's window shape: 560 × 648 DIPs, a hidden 44 DIP title
// bar without window buttons, not resizable.
weft::WindowOptions demoWindowOptions() {
  weft::WindowOptions o;
  o.Title = "Weft 演示";
  o.Width = 560;
  o.Height = 648;
  o.TitleBarStyle = "hidden";
  o.TitleBarHeight = 44;
  o.HideWindowButtons = true;
  o.DisableResize = o.DisableMaximize = o.DisableFullScreen = true;
  o.BackgroundColor = "#f3f5f9";
  return o;
}

void writeCapture(Content& content, const std::string& path) {
  const weft::CapturedFrame f = content.host()->capture();
  if (f.Width == 0 || f.Height == 0) {
    say("nothing to capture: no frame was painted");
    return;
  }
  weft::raster::PNGImage img{f.Width, f.Height, f.RGBA};
  if (auto st = weft::raster::WritePNG(path, img); !st) {
    say("capture failed: " + st.error().Message());
    return;
  }
  say("captured " + std::to_string(f.Width) + "x" + std::to_string(f.Height) + " to " + path);
}

}  // namespace

int main(int argc, char** argv) {
  const options opt = parse(argc, argv);
  showcase show;
  show.animateSeconds = opt.animate;
  show.icon = MustParseSVG(weft::examples::DemoAsset("logo.svg"));
  auto photo = DecodePNGBitmap(weft::examples::DemoAsset("sunset.png"));
  if (!photo) {
    say(photo.error().Message());
    return 1;
  }
  show.photo = *photo;

  weft::OneShotTimer closer, capturer;
  std::shared_ptr<weft::Window> window;
  std::shared_ptr<Content> content;
  weft::App.SetName("Weft demo");
  weft::App.WhenReady([&] {
    weft::WindowOptions o = demoWindowOptions();
    content = View([&show](Context& ctx) { view(ctx, show); });
    o.Content = content;
    window = weft::NewWindow(o);
    window->onReadyToShow.add([] { say("first frame ready"); });
    window->onShow.add([] { say("window shown"); });
    window->onClosed.add([] { say("window closed"); });
    if (!opt.capture.empty()) {
      // A still frame is up half a second after the animation ends.
      const double after = std::max(0.0, opt.animate) + 0.5;
      capturer.Start(std::chrono::milliseconds(static_cast<int>(after * 1000)), [&] {
        weft::mainLoop.post([&] {
          if (content) writeCapture(*content, opt.capture);
        });
      });
    }
    if (opt.seconds > 0) {
      closer.Start(std::chrono::seconds(opt.seconds), [] { weft::App.Quit(); });
    }
  });
  auto st = weft::App.Run();
  closer.Stop();
  capturer.Stop();
  window.reset();
  if (!st) {
    say(st.error().Message());
    return 1;
  }
  say("quit cleanly");
  return 0;
}
