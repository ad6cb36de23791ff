// The SVG engine against rsvg-convert: both parse a document, render it and
// encode a PNG. rsvg-convert runs as a process, so fixed costs (process
// start-up, library loading, surface set-up) are removed by measuring
// marginal cost: the same kind of document at two sizes, and the difference
// in time divided by the difference in work. Our side is measured the same
// way. Each time is the fastest of many runs, alternating the two sides'
// inputs, which keeps a busy machine from favouring either.
//
// The icon figure uses stacks of the setup's ten icons drawn into one
// icon-sized image, each icon a nested viewport with its own attributes as in
// the program: stacks of N and 2N rounds give the time per icon. svg_vs_rsvg = our time per icon ÷
// rsvg-convert's, the geometric mean over the sizes 14, 16, 24 and 48 px (lower is better).
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_results.h"
#include "weft/internal/raster/png_io.h"
#include "weft/internal/svg/doc.h"

extern char** environ;

namespace {

struct Icon {
  const char* stroke;
  bool round_join;
  const char* body;
};

const Icon kIcons[] = {
    {"1.8", true,
     "<circle cx='12' cy='12' r='4'/><path d='M12 2v2M12 20v2M4.93 4.93l1.41 1.41M17.66 "
     "17.66l1.41 1.41M2 12h2M20 12h2M4.93 19.07l1.41-1.41M17.66 6.34l1.41-1.41'/>"},
    {"1.8", true,
     "<path d='M20.985 12.486a9 9 0 1 1-9.473-9.472c.405-.022.617.46.402.803a6 6 0 0 0 8.268 "
     "8.268c.344-.215.825-.004.803.401'/>"},
    {"1.8", false, "<path d='M5 12h14'/>"},
    {"1.8", false, "<path d='M18 6 6 18M6 6l12 12'/>"},
    {"2", true, "<path d='m6 9 6 6 6-6'/>"},
    {"1.8", true,
     "<path d='M20 20a2 2 0 0 0 2-2V8a2 2 0 0 0-2-2h-7.9a2 2 0 0 1-1.69-.9L9.6 3.9A2 2 0 0 0 "
     "7.93 3H4a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2Z'/>"},
    {"2.5", true, "<path d='M20 6 9 17l-5-5'/>"},
    {"2", true,
     "<circle cx='12' cy='12' r='10'/><line x1='12' y1='8' x2='12' y2='12'/><line x1='12' "
     "y1='16' x2='12.01' y2='16'/>"},
    {"1.8", true,
     "<path d='M3 6h18M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6m3 0V4a2 2 0 0 1 2-2h4a2 2 0 0 1 "
     "2 2v2'/>"},
    {"1.8", true,
     "<path d='m12 3-1.9 5.8a2 2 0 0 1-1.3 1.3L3 12l5.8 1.9a2 2 0 0 1 1.3 1.3L12 21l1.9-5.8a2 2 "
     "0 0 1 1.3-1.3L21 12l-5.8-1.9a2 2 0 0 1-1.3-1.3Z'/>"},
};

// `copies` rounds of the ten icons, all drawn into one size × size image:
// the output stays an icon-sized PNG, so its encoding costs nothing next to
// parsing and rendering the icons.
std::string iconStack(int size, int copies) {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) +
                  "' height='" + std::to_string(size) + "' color='#fe2c55'>";
  for (int r = 0; r < copies; ++r) {
    for (const Icon& icon : kIcons) {
      s += "<svg width='" + std::to_string(size) + "' height='" + std::to_string(size) +
           "' viewBox='0 0 24 24' fill='none' stroke='currentColor' stroke-width='" + icon.stroke +
           "' stroke-linecap='round'" + (icon.round_join ? " stroke-linejoin='round'" : "") + ">" +
           icon.body + "</svg>";
    }
  }
  return s + "</svg>";
}

// A larger document: gradients, a clip path, group opacity, dashes and curves.
std::string scenery(int size) {
  std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) +
                  "' height='" + std::to_string(size) +
                  "' viewBox='0 0 200 200'><defs><linearGradient id='sky' x2='0' y2='1'>"
                  "<stop offset='0' stop-color='#0b1d51'/><stop offset='1' "
                  "stop-color='#f6a35b'/></linearGradient><radialGradient id='sun' cx='.5' "
                  "cy='.5' r='.5'><stop offset='0' stop-color='#fff7c2'/><stop offset='1' "
                  "stop-color='#ffb02e' stop-opacity='0'/></radialGradient><clipPath id='c'>"
                  "<circle cx='100' cy='100' r='96'/></clipPath></defs><g clip-path='url(#c)'>"
                  "<rect width='200' height='200' fill='url(#sky)'/><circle cx='140' cy='70' "
                  "r='40' fill='url(#sun)'/>";
  for (int i = 0; i < 12; ++i) {
    int y = 110 + i * 8;
    s += "<path d='M0 " + std::to_string(y) + " C50 " + std::to_string(y - 20) + " 150 " +
         std::to_string(y + 20) + " 200 " + std::to_string(y) +
         " V200 H0Z' fill='#1f3b2d' opacity='0.35' stroke='#9fd8b0' stroke-width='1.5' "
         "stroke-dasharray='6 3'/>";
  }
  s += "<g opacity='0.8' fill='none' stroke='#fff' stroke-width='2' stroke-linecap='round' "
       "stroke-linejoin='round'>";
  for (int i = 0; i < 20; ++i) {
    int x = 10 + i * 9;
    s += "<path d='M" + std::to_string(x) + " 40 q4 -6 8 0 t8 0'/>";
  }
  return s + "</g></g></svg>";
}

bool writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// Encodes the premultiplied drawing as a PNG in memory, as an SVG-to-PNG
// converter must: unpremultiplied, then compressed.
size_t encodePng(const std::vector<uint8_t>& premul, int w, int h) {
  weft::raster::PNGImage img{w, h, premul};
  weft::raster::Unpremultiply(img.Pix);
  auto bytes = weft::raster::EncodePNG(img);
  return bytes ? bytes->size() : 0;
}

double ourSeconds(const std::string& text, int w, int h) {
  std::vector<uint8_t> pix(static_cast<size_t>(w) * h * 4);
  auto once = [&] {
    auto doc = weft::svg::Parse(text);
    if (!doc) {
      std::fprintf(stderr, "parse failed: %s\n", doc.error().Message().c_str());
      std::exit(1);
    }
    std::fill(pix.begin(), pix.end(), 0);
    doc->Draw({pix.data(), w, h, static_cast<ptrdiff_t>(w) * 4}, {0, 0, 0, 255});
    encodePng(pix, w, h);
  };
  once();
  double best = 1e9;
  for (int i = 0; i < 15; ++i) {
    auto a = std::chrono::steady_clock::now();
    once();
    best =
        std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  return best;
}

double runRsvg(const std::string& svg_path, const std::string& png_path) {
  const char* argv[] = {RSVG_CONVERT, "-o", png_path.c_str(), svg_path.c_str(), nullptr};
  auto a = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, RSVG_CONVERT, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", RSVG_CONVERT);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "rsvg-convert failed on %s\n", svg_path.c_str());
    std::exit(1);
  }
  return t;
}

// The fastest of `runs` rsvg-convert runs on each of two documents, run
// alternately; answers the two times.
std::pair<double, double> rsvgPair(const std::string& a, const std::string& b,
                                   const std::string& dir, int runs) {
  std::string pa = dir + "/a.svg", pb = dir + "/b.svg", out = dir + "/out.png";
  if (!writeFile(pa, a) || !writeFile(pb, b)) {
    std::fprintf(stderr, "cannot write to %s\n", dir.c_str());
    std::exit(1);
  }
  double ta = 1e9, tb = 1e9;
  for (int i = 0; i < runs; ++i) {
    ta = std::min(ta, runRsvg(pa, out));
    tb = std::min(tb, runRsvg(pb, out));
  }
  return {ta, tb};
}

void report(const std::string& name, double value) {
  std::printf("%s %.3f\n", name.c_str(), value);
  bench::AppendResult(name, value, "ratio");
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/svg-bench-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string dir = tmpl;
  // Icons: marginal time per icon at the sizes the wizard draws them.
  double log_sum = 0;
  int cases = 0;
  for (int size : {14, 16, 24, 48}) {
    // Enough icons that the difference is tens of milliseconds of work.
    int copies = 100 + 40000 / (size * size);
    int icons = copies * 10;
    std::string small = iconStack(size, copies), large = iconStack(size, 2 * copies);
    double ours = (ourSeconds(large, size, size) - ourSeconds(small, size, size)) / icons;
    auto [ts, tl] = rsvgPair(small, large, dir, 21);
    double theirs = (tl - ts) / icons;
    if (!(ours > 0) || !(theirs > 0)) {
      std::fprintf(stderr, "timing too noisy at %d px (ours %g, rsvg %g)\n", size, ours, theirs);
      return 1;
    }
    std::printf("icons %2d px: ours %.2f us/icon, rsvg-convert %.2f us/icon, ratio %.3f\n", size,
                ours * 1e6, theirs * 1e6, ours / theirs);
    log_sum += std::log(ours / theirs);
    ++cases;
  }
  // A larger document, for information: marginal time from 512 to 1024 px.
  {
    double ours = ourSeconds(scenery(1024), 1024, 1024) - ourSeconds(scenery(512), 512, 512);
    auto [ts, tl] = rsvgPair(scenery(512), scenery(1024), dir, 11);
    std::printf("scenery 512 -> 1024 px: ours +%.2f ms, rsvg-convert +%.2f ms, ratio %.3f\n",
                ours * 1e3, (tl - ts) * 1e3, ours / (tl - ts));
  }
  std::remove((dir + "/a.svg").c_str());
  std::remove((dir + "/b.svg").c_str());
  std::remove((dir + "/out.png").c_str());
  std::remove(dir.c_str());
  // The figure: geometric mean of the per-icon ratios over the four sizes.
  report("svg_vs_rsvg", std::exp(log_sum / cases));
  return 0;
}
