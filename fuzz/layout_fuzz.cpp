// Lays out trees of rows, columns, boxes and texts that the input describes,
// with sizes, factors and margins from the input (negative, huge and
// non-finite ones included). A runtime whose layout cache saw the previous
// frame's tree must place every box where a fresh runtime without caching
// places it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "weft/testing/headless_host.h"
#include "weft/ui/engine.h"

namespace {

using namespace weft::ui;

// Caps the elements one tree may create, counted across every depth through the shared `nodes`
// counter.
constexpr int kMaxNodes = 160;

// Hands out input bytes in order and returns 0 once they run out, so building always ends; each
// build starts a fresh reader on the same bytes.
struct reader {
  const uint8_t* p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // Bytes 240 to 255 pick special[b % 10], so 246 gives Auto and 248 gives NaN; any other byte
  // gives b / 2, from 0 to 119.5 in half steps, e.g. 7 gives 3.5.
  float value() {
    static const float special[] = {0, 1, -1, 0.5f, 1e30f, -1e30f, Auto, -INFINITY, NAN, 1e-30f};
    const uint8_t b = byte();
    if (b >= 240) return special[b % 10];
    return static_cast<float>(b) / 2;
  }
};

// One tree; `changed` alters some texts and paddings, as a next frame would.
struct tree {
  const uint8_t* data;
  size_t size;
  bool changed = false;

  // The reader is rebuilt on each call, so every frame builds the tree from the first byte again.
  void build(Context& c) const {
    reader r{data, size};
    int nodes = 0, texts = 0;
    Column(c).Children([&] { level(c, r, 0, nodes, texts); });
  }

  // Each level reads 0 to 4 children. Kinds 0 to 2 make containers, but from depth 6 on they fall
  // through to the text branch. Kinds 3 to 5 make texts, and 6 and 7 make sized boxes.
  void level(Context& c, reader& r, int depth, int& nodes, int& texts) const {
    const int count = r.byte() % 5;
    for (int i = 0; i < count && nodes < kMaxNodes && r.n > 0; ++i) {
      ++nodes;
      const uint8_t kind = r.byte() % 8;
      if (kind < 3 && depth < 6) {
        Element e = kind == 0 ? Row(c) : kind == 1 ? Column(c) : Box(c);
        style(e, r);
        // `changed` reads no bytes, so the next frame consumes the input exactly as the first did
        // and differs only in these paddings and texts.
        if (changed && nodes % 5 == 0) e.Padding(3, 1);
        e.Children([&] { level(c, r, depth + 1, nodes, texts); });
      } else if (kind < 6) {
        std::string t;
        const int len = r.byte() % 24;
        for (int k = 0; k < len; ++k) {
          const uint8_t b = r.byte();
          // A byte divisible by 7 becomes a space, else one divisible by 23 a newline, else a
          // lowercase letter: 14 gives a space, 46 a newline and 27 'b'.
          t += b % 7 == 0 ? ' ' : b % 23 == 0 ? '\n' : static_cast<char>('a' + b % 26);
        }
        // The check comes before the count rises, so the first text, at count 0, and every third
        // one after it are changed.
        if (changed && texts % 3 == 0) t += " changed";
        ++texts;
        Element e = Text(c, t);
        const uint8_t f = r.byte();
        if (f & 1) e.SingleLine();
        if (f & 2) e.NoWrap();
        // f >> 6 keeps the line limit between 0 and 3.
        if (f & 4) e.MaxLines(f >> 6);
        if (f & 8) e.FontSize(r.value());
        if (f & 16) style(e, r);
      } else {
        Element e = Box(c).Size(r.value(), r.value());
        if (r.byte() & 1) style(e, r);
      }
    }
  }

  // Three bytes give 24 flag bits, and each set bit reads its own arguments next, so which bytes
  // feed which property depends on the flags before it.
  static void style(Element& e, reader& r) {
    const uint32_t f = r.byte() | (r.byte() << 8) | (r.byte() << 16);
    if (f & (1u << 0)) e.Wrap();
    if (f & (1u << 1)) e.Gap(r.value());
    if (f & (1u << 2)) e.Padding(r.value(), r.value());
    if (f & (1u << 3)) e.Justify(static_cast<Align>(r.byte() % 9));
    if (f & (1u << 4)) e.AlignItems(static_cast<Align>(r.byte() % 9));
    if (f & (1u << 5)) e.Grow(r.value());
    if (f & (1u << 6)) e.Shrink(r.value());
    if (f & (1u << 7)) e.Width(r.value());
    if (f & (1u << 8)) e.HeightPercent(r.value());
    if (f & (1u << 9)) e.MinWidth(r.value());
    if (f & (1u << 10)) e.MaxWidth(r.value());
    if (f & (1u << 11)) e.MinHeight(r.value()).MaxHeight(r.value());
    if (f & (1u << 12)) e.Basis(r.value());
    if (f & (1u << 13)) e.Margin(r.value(), r.value(), r.value(), r.value());
    if (f & (1u << 14)) e.Absolute().Inset(r.value(), r.value(), r.value(), r.value());
    if (f & (1u << 15)) e.Hidden(true);
    if (f & (1u << 16)) e.ScrollX();
    if (f & (1u << 17)) e.ScrollY();
    if (f & (1u << 18)) e.RightToLeft(true);
    if (f & (1u << 19)) e.Reverse();
    if (f & (1u << 20)) e.WrapReverse();
    if (f & (1u << 21)) e.WidthPercent(r.value());
    if (f & (1u << 22)) e.Fill();
    if (f & (1u << 23)) e.Border(r.value(), RGBA(0, 0, 0, 255));
  }
};

std::vector<HeadlessHost::shownNode> layOut(const tree& t, float w, float h, bool caching,
                                            const tree* before) {
  HeadlessHost host;
  host.contentSize = ContentSize{w, h, 1};
  // build runs through `shown`, captured by reference, so switching it before the second frame
  // makes the same engine build `t` with whatever its cache kept from `before`.
  const tree* shown = before != nullptr ? before : &t;
  engine rt([&shown](Context& c) { shown->build(c); }, &host);
  rt.lay.caching = caching;
  rt.frameEvent();
  if (before != nullptr) {
    shown = &t;
    rt.requestFrame();
    host.frameRequested = false;
    rt.frameEvent();
  }
  // The last present holds the frame laid out from `t`.
  return host.presents.back().nodes;
}

// Non-finite inputs can put NaN in both runs at once, which plain == would report as a mismatch.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Viewport sides run from 0 to 1020 in steps of 4; a first byte of 25 gives a width of 100.
  const float w = static_cast<float>(data[0]) * 4, h = static_cast<float>(data[1]) * 4;
  tree first{data + 2, size - 2};
  tree next = first;
  next.changed = true;
  // The cached run lays out `first` and then `next`, and the fresh run lays out only `next`. Their
  // boxes must match in count, order, id and geometry.
  const auto cached = layOut(next, w, h, true, &first);
  const auto fresh = layOut(next, w, h, false, nullptr);
  if (cached.size() != fresh.size()) std::abort();
  for (size_t i = 0; i < cached.size(); ++i) {
    const auto& a = cached[i];
    const auto& b = fresh[i];
    if (a.id != b.id || !same(a.x, b.x) || !same(a.y, b.y) || !same(a.w, b.w) || !same(a.h, b.h))
      std::abort();
  }
  return 0;
}
