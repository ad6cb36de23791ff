// The screen-like view the frame benchmarks draw: a card of about 60
// elements (texts, icons, gradients, shadows, a grid of checkboxes with
// check marks drawn as paths, a progress bar, buttons), shared by the
// whole-frame and the GPU builder benchmarks.
#pragma once

#include <memory>
#include <string>

#include "weft/ui/element.h"
#include "weft/ui/painter.h"

namespace bench {

using namespace weft::ui;

inline constexpr char kIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<path d="M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20zm-1 5h2v6h-2zm0 8h2v2h-2z" )"
    R"(fill="currentColor"/></svg>)";

struct screen {
  // When false, text() adds no element, so the same view can be built without any text.
  bool texts = true;
  // Bit i checks feature i; only bits 0 to 7 are read. For example, 5 checks features 0 and 2,
  // shown as "Feature 1" and "Feature 3".
  int checked = 0;  // bit mask of the checked boxes
  // Parsed once when the screen is built. Because the screen owns it, the raw pointer that
  // header() passes on stays valid for as long as the screen does.
  std::shared_ptr<SVG> icon = MustParseSVG(kIcon);

  void text(Context& c, const std::string& s, float size, Color color) {
    if (texts) Text(c, s).FontSize(size).TextColor(color);
  }

  static constexpr Color white() { return RGBA(255, 255, 255, 255); }

  // The header, card and buttons are laid out in this order, top to bottom, inside a padded column
  // that fills the content.
  void view(Context& c) {
    Column(c).Fill().Background(Hex("#f6f7fa")).Padding(24).Gap(16).Children([&] {
      header(c);
      card(c);
      buttons(c);
    });
  }

  // A header with a gradient and an icon.
  void header(Context& c) {
    Row(c)
        .Height(72)
        .Radius(16)
        .Padding(0, 20)
        .Gap(12)
        .Draw([](Painter& p, Rect r) {
          LinearGradient g;
          g.From = Hex("#5856d6");
          g.To = Hex("#0099ff");
          g.Angle = 90;
          p.FillGradient(r, 16, g);
        })
        .Children([&] {
          Icon(c, icon.get()).Size(28, 28).TextColor(white());
          Column(c).Children([&] {
            text(c, "Lumio Setup", 20, white());
            text(c, "Version 0.4.0", 12, RGBA(255, 255, 255, 200));
          });
        });
  }

  // The card with a grid of checkboxes and a progress row.
  void card(Context& c) {
    Column(c)
        .Grow(1)
        .Background(white())
        .Radius(16)
        .Padding(20)
        .Gap(10)
        .Shadow(0, 6, 24, 0, RGBA(20, 30, 60, 40))
        .Border(1, Hex("#e3e6ee"))
        .Children([&] {
          text(c, "Choose the features to enable", 16, kInk);
          // Four rows of two give indices row * 2 + col from 0 to 7, one per bit of checked. For
          // example, row 2, column 1 is feature 5.
          for (int row = 0; row < 4; ++row) {
            Row(c).Gap(10).Children([&] {
              for (int col = 0; col < 2; ++col) feature(c, row * 2 + col);
            });
          }
          progress(c);
        });
  }

  void feature(Context& c, int i) {
    // Reads bit i of the mask, so changing checked between frames changes which boxes show a mark.
    const bool on = (checked >> i) & 1;
    Row(c)
        .Grow(1)
        .Height(52)
        .Padding(0, 12)
        .Gap(10)
        .Radius(12)
        .Background(Hex("#f8f9fc"))
        .Border(1, Hex("#d6dae4"))
        .Children([&] {
          checkbox(c, on);
          Column(c).Children([&] {
            text(c, "Feature " + std::to_string(i + 1), 13, kInk);
            text(c, "Needs a runtime", 11, kMuted);
          });
        });
  }

  // A check mark drawn as a path.
  static void checkbox(Context& c, bool on) {
    Box(c)
        .Size(20, 20)
        .Radius(6)
        .Background(on ? kAccent : white())
        .Border(on ? 0 : 2, Hex("#a0a6b4"))
        .Draw([on](Painter& p, Rect r) {
          if (!on) return;
          Path check;
          // The points are offsets from the box's origin. For the 20 × 20 box they are (5,10),
          // (9,14) and (15,6), all inside it.
          check.MoveTo(r.X + 5, r.Y + 10);
          check.LineTo(r.X + 9, r.Y + 14);
          check.LineTo(r.X + 15, r.Y + 6);
          p.StrokePath(check, 2, white());
        });
  }

  // A progress bar and a spinner ring.
  static void progress(Context& c) {
    Row(c).Gap(12).Children([&] {
      Box(c).Grow(1).Height(10).Radius(5).Background(Hex("#e6e8f0")).Draw([](Painter& p, Rect r) {
        LinearGradient g;
        g.From = Hex("#5856d6");
        g.To = Hex("#0099ff");
        g.Angle = 90;
        // The gradient covers a fixed 60% of the track's width over the grey background, so the
        // bar looks partly filled without any progress state.
        p.FillGradient(Rect{r.X, r.Y, r.W * 0.6f, r.H}, 5, g);
      });
      Box(c).Size(24, 24).Draw([](Painter& p, Rect r) {
        Path ring;
        // The centre (12,12) and radius 9 put the ring's outer edge at 10.5 with a stroke of 3,
        // inside the 24 × 24 box. Trim then keeps 70% of the circle.
        ring.Circle(r.X + 12, r.Y + 12, 9);
        ring.Trim(0, 0.7f);
        ConicGradient g;
        g.Stops = {{Hex("#5856d6"), 0}, {Hex("#0099ff"), 1}};
        p.StrokePathConicGradient(ring, g, 3);
      });
    });
  }

  void buttons(Context& c) {
    Row(c).Gap(12).Children([&] {
      ButtonBase(c)
          .Size(180, 48)
          .Radius(24)
          .Background(white())
          .Border(1, Hex("#c8ccd6"))
          .Children([&] { text(c, "Back", 14, kInk); });
      // This growing spacer takes the remaining width, which pushes the second button to the row's
      // right end.
      Box(c).Grow(1);
      ButtonBase(c)
          .Size(236, 48)
          .Radius(24)
          .Shadow(0, 6, 16, 0, RGBA(88, 86, 214, 90))
          .Draw([](Painter& p, Rect r) {
            RadialGradient g;
            g.Stops = {{Hex("#7864ff"), 0}, {Hex("#5856d6"), 1}};
            p.FillRadialGradient(r, 24, g);
          })
          .Children([&] { text(c, "Install now", 15, white()); });
    });
  }

  // These are defined after the methods that use them, which works because member function bodies
  // see the whole class. Being inline, they are defined once across every file that includes this
  // header.
  static inline const Color kInk = Hex("#1d2433"), kMuted = Hex("#6b7280"),
                            kAccent = Hex("#5856d6");
};

}  // namespace bench
