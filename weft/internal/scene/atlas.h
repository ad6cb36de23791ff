// Atlas: a shelf-packed pixel store for glyph masks, colour glyphs and path
// masks, shared by the text system, the painter and the renderers.
//
// Normal shelves grow from the bottom mark (y = 0) upward; transient shelves
// (items that live for one frame) grow from the top mark downward. Every
// allocation keeps a one-pixel gutter right of and below the item so bilinear
// sampling never bleeds between neighbours. Every pixel change is logged with
// a version so a renderer can upload or re-check only what changed; every
// reorganisation (Grow, Repack, Reset) bumps `gen`, which tells renderers and
// differs that positions are no longer comparable.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace weft::scene {

// An integer pixel rectangle [X0, X1) × [Y0, Y1).
struct IRect {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
  int64_t Area() const { return Empty() ? 0 : int64_t(X1 - X0) * (Y1 - Y0); }
  IRect Intersect(const IRect& o) const;
  IRect Union(const IRect& o) const;  // the bounding box; an empty side is ignored
  bool Overlaps(const IRect& o) const { return !Intersect(o).Empty(); }
  bool Contains(const IRect& o) const {
    return o.X0 >= X0 && o.Y0 >= Y0 && o.X1 <= X1 && o.Y1 <= Y1;
  }
  friend bool operator==(const IRect&, const IRect&) = default;
};

class Atlas {
 public:
  struct Shelf {
    int y = 0, h = 0, x = 0;  // position, height, fill of the shelf
  };
  struct LogEntry {
    uint64_t version = 0;
    IRect rect;  // the changed rectangle including its gutter
  };
  struct Allocation {
    int x = 0, y = 0;
    bool ok = false;
  };
  // The answer of Changes: either everything changed, or these rectangles.
  struct ChangeSet {
    bool all = false;
    std::vector<IRect> rects;
  };

  static constexpr int kMaxSide = 4096;
  static constexpr size_t kLogMax = 512;
  static constexpr size_t kLogKeep = 256;
  static constexpr size_t kChangesMax = 32;

  // An empty atlas of w × h pixels, `bpp` (1: coverage, 4: premultiplied
  // colour) bytes per pixel. Four-byte pixels are R, G, B, A in that byte
  // order; sub-pixel glyph masks keep the red, green and blue coverages in
  // the first three bytes.
  Atlas(int bpp, int w, int h);
  Atlas() : Atlas(1, 0, 0) {}

  int BPP = 1;
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;  // rows of W × BPP bytes

  uint64_t Gen() const { return gen_; }
  uint64_t Version() const { return version_; }
  int Bottom() const { return bottom_; }
  int Top() const { return top_; }
  const std::vector<Shelf>& Shelves() const { return shelves_; }
  const std::vector<Shelf>& TransientShelves() const { return transient_; }
  const std::vector<LogEntry>& Log() const { return log_; }
  int Stride() const { return W * BPP; }

  // Places a w × h item on a shelf (transient shelves when `fromTop`). The
  // caller then copies the pixels with Put.
  Allocation alloc(bool fromTop, int w, int h);

  // Copies w × h pixels (rows `stride` bytes apart) to (x, y), clears the
  // gutter right of and below the item, and logs the change.
  void Put(int x, int y, int w, int h, const uint8_t* pixels, int stride);

  // Doubles both sides (each capped at kMaxSide); false when both sides are
  // already at least kMaxSide. Normal shelves keep their places; transient
  // shelves are dropped.
  bool Grow();

  // Re-packs the live rectangles (x, y, w, h of each item without gutter)
  // into this atlas afresh, tallest first, moving their pixels. Answers their
  // new positions in input order; on failure nothing changes and ok is false.
  struct RepackResult {
    std::vector<IRect> rects;
    bool ok = false;
  };
  RepackResult Repack(std::span<const IRect> live);

  // Clears pixels, shelves, marks and log.
  void Reset();

  // Drops the transient shelves (their pixels are simply reused later).
  void ClearTransient();

  // What changed since (gen, version): everything when `gen` differs or the
  // log no longer reaches back; nothing when `version` is current; otherwise
  // the logged rectangles (their union when more than kChangesMax).
  ChangeSet Changes(uint64_t gen, uint64_t version) const;

  // True when `r` (atlas pixels) overlaps a rectangle changed after
  // `version`; true as well when the log cannot tell.
  bool ChangedSince(uint64_t version, const IRect& r) const;

 private:
  Allocation allocIn(std::vector<Shelf>& shelves, int& bottom, int& top, bool fromTop, int w,
                     int h) const;
  void logChange(const IRect& r);

  uint64_t gen_ = 0;
  uint64_t version_ = 0;
  std::vector<LogEntry> log_;
  std::vector<Shelf> shelves_;
  std::vector<Shelf> transient_;
  int bottom_ = 0;  // first row above the normal shelves
  int top_ = 0;     // first row of the transient shelves (H when none)
};

}  // namespace weft::scene
