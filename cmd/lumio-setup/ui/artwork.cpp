/*
 * Builds the setup wizard's pictures lazily and keeps them for the life of the program. Ten line
 * icons are assembled as SVG text from a shared 24 × 24 template and parsed into an internal
 * store. Callers get a struct of raw pointers into that store. The logo is decoded from the first
 * embedded PNG file the build supplies. Both live in function-local statics, so they are built on
 * the first call.
 */
#include "cmd/lumio-setup/ui/artwork.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "weft/i18n/file_system.h"
#include "weft/ui/png_source.h"

namespace lumio::setup {

// The logo file, compiled in by the build.
std::span<const weft::i18n::EmbeddedFile> embeddedLogo();

namespace {

using weft::ui::SVG;

// A 24 × 24 line icon stroked in the current text colour with round caps
// (and round joins unless `joins` is false).
std::shared_ptr<SVG> lineIcon(float stroke, std::string_view body, bool joins = true) {
  // All icons share the viewBox, a transparent fill and currentColor strokes, which is why they
  // follow the text colour they are drawn in.
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
      "fill=\"none\" stroke=\"currentColor\" stroke-linecap=\"round\" stroke-width=\"";
  // Keeps the first three characters of the decimal text, so 1.8f gives "1.8" (from "1.800000"),
  // 2.5f gives "2.5" and 2.0f gives "2.0".
  svg += std::to_string(stroke).substr(0, 3);
  svg += joins ? "\" stroke-linejoin=\"round\">" : "\">";
  svg += body;
  svg += "</svg>";
  // Parse failure is not handled here; the name says the parse must succeed.
  return weft::ui::MustParseSVG(svg);
}

std::string path(std::string_view d) { return "<path d=\"" + std::string(d) + "\"/>"; }

// Owns the parsed icons through shared pointers; `view` holds non-owning pointers into them, valid
// as long as the store exists.
struct iconStore {
  std::shared_ptr<SVG> sun, moon, minus, close, chevronDown, folder, check, alert, trash, sparkle;
  setupIcons view;

  iconStore() {
    sun = lineIcon(1.8f, "<circle cx=\"12\" cy=\"12\" r=\"4\"/>" +
                             path("M12 2v2M12 20v2M4.93 4.93l1.41 1.41M17.66 17.66l1.41 1.41M2 "
                                  "12h2M20 12h2M4.93 19.07l1.41-1.41M17.66 6.34l1.41-1.41"));
    moon = lineIcon(1.8f, path("M20.985 12.486a9 9 0 1 1-9.473-9.472c.405-.022.617.46.402.803a6 6 "
                               "0 0 0 8.268 8.268c.344-.215.825-.004.803.401"));
    minus = lineIcon(1.8f, path("M5 12h14"), false);
    close = lineIcon(1.8f, path("M18 6 6 18M6 6l12 12"), false);
    chevronDown = lineIcon(2.0f, path("m6 9 6 6 6-6"));
    folder = lineIcon(1.8f, path("M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 "
                                 "3.9A2 2 0 0 0 7.93 3H4a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2Z"));
    check = lineIcon(2.5f, path("M20 6 9 17l-5-5"));
    alert = lineIcon(2.0f,
                     "<circle cx=\"12\" cy=\"12\" r=\"10\"/><line x1=\"12\" y1=\"8\" x2=\"12\" "
                     "y2=\"12\"/><line x1=\"12\" y1=\"16\" x2=\"12.01\" y2=\"16\"/>");
    trash = lineIcon(1.8f,
                     path("M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6m3 0V4a2 2 0 0 1 2-2h4a2 "
                          "2 0 0 1 2 2v2"));
    sparkle =
        lineIcon(1.8f, path("m12 3-1.9 5.8a2 2 0 0 1-1.3 1.3L3 12l5.8 1.9a2 2 0 0 1 1.3 1.3L12 "
                            "21l1.9-5.8a2 2 0 0 1 1.3-1.3L21 12l-5.8-1.9a2 2 0 0 1-1.3-1.3Z"));
    // Positional aggregate initialisation: the order must match the field order of setupIcons
    // exactly, or icons land under the wrong names.
    view = {sun.get(),    moon.get(),  minus.get(), close.get(), chevronDown.get(),
            folder.get(), check.get(), alert.get(), trash.get(), sparkle.get()};
  }
};

std::shared_ptr<weft::ui::Bitmap> decodeLogo() {
  std::span<const weft::i18n::EmbeddedFile> files = embeddedLogo();
  // No embedded file yields null, the same as a file that fails to decode.
  if (files.empty()) return nullptr;
  // Only the first embedded file is used.
  auto logo = weft::ui::DecodePNGBitmap(files.front().data);
  return logo ? *logo : nullptr;
}

}  // namespace

const setupIcons& icons() {
  // Built on the first call; C++ guarantees a thread-safe one-time initialisation of a
  // function-local static.
  static const iconStore store;
  return store.view;
}

const weft::ui::Bitmap* appLogo() {
  // Decoded once; a failed decode is cached as null and not retried.
  static const std::shared_ptr<weft::ui::Bitmap> logo = decodeLogo();
  return logo.get();
}

}  // namespace lumio::setup
