/*
 * Implements the rectangle helpers and the atlas. allocIn does the shelf packing for normal
 * shelves, transient shelves and Repack's fresh layout alike, working on whichever shelf list and
 * marks it is handed. Put copies pixels and logs the changed rectangle under a new version. Grow,
 * Repack and Reset rebuild storage, bump gen and clear the log; Changes and ChangedSince read gen
 * and the log to answer either "everything" or specific rectangles.
 */
#include "weft/internal/scene/atlas.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace weft::scene {

IRect IRect::Intersect(const IRect& o) const {
  IRect r{std::max(X0, o.X0), std::max(Y0, o.Y0), std::min(X1, o.X1), std::min(Y1, o.Y1)};
  // Disjoint or merely touching rectangles become the all-zero IRect.
  if (r.Empty()) return IRect{};
  return r;
}

IRect IRect::Union(const IRect& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IRect{std::min(X0, o.X0), std::min(Y0, o.Y0), std::max(X1, o.X1), std::max(Y1, o.Y1)};
}

Atlas::Atlas(int bpp, int w, int h) : BPP(bpp), W(std::max(w, 0)), H(std::max(h, 0)) {
  Pix.assign(size_t(W) * H * BPP, 0);
  top_ = H;
}

Atlas::Allocation Atlas::allocIn(std::vector<Shelf>& shelves, int& bottom, int& top, bool fromTop,
                                 int w, int h) const {
  // The +1 reserves the gutter column and row, so an item as wide or as tall as the atlas never
  // fits.
  if (w < 0 || h < 0 || W < w + 1 || H < h + 1) return {};
  const int need = h + 1;
  // A shelf may hold items somewhat shorter than itself so that glyphs of
  // neighbouring sizes share shelves without wasting much height.
  const int maxH = h + (h + 1) / 4 + 3;
  Shelf* best = nullptr;
  for (Shelf& s : shelves) {
    if (s.h < need || s.h > maxH || W - s.x < w + 1) continue;
    // This is a best fit: the lowest qualifying shelf wins, and ties keep the first one found.
    if (!best || s.h < best->h) best = &s;
  }
  if (!best) {
    const int free = top - bottom;
    if (free < need) return {};
    // Heights round up to a multiple of max(need/8, 4): need 11 gives 12 and need 50 gives 54.
    // Clamping to the free gap never goes below need, which was checked above.
    const int q = std::max(need / 8, 4);
    int sh = (need + q - 1) / q * q;
    sh = std::min(sh, free);
    Shelf s;
    s.h = sh;
    // Transient shelves take rows just below top and normal ones rows just above bottom, so the
    // two meet and free = top − bottom.
    if (fromTop) {
      top -= sh;
      s.y = top;
    } else {
      s.y = bottom;
      bottom += sh;
    }
    shelves.push_back(s);
    best = &shelves.back();
  }
  Allocation a{best->x, best->y, true};
  best->x += w + 1;
  return a;
}

Atlas::Allocation Atlas::alloc(bool fromTop, int w, int h) {
  return allocIn(fromTop ? transient_ : shelves_, bottom_, top_, fromTop, w, h);
}

void Atlas::logChange(const IRect& r) {
  version_++;
  log_.push_back(LogEntry{version_, r});
  // Past kLogMax only the newest kLogKeep entries remain; older versions then get "everything
  // changed".
  if (log_.size() > kLogMax) log_.erase(log_.begin(), log_.end() - kLogKeep);
}

void Atlas::Put(int x, int y, int w, int h, const uint8_t* pixels, int stride) {
  if (w <= 0 || h <= 0) return;
  const IRect bounds{0, 0, W, H};
  const IRect item = IRect{x, y, x + w, y + h}.Intersect(bounds);
  if (item.Empty()) return;
  const size_t rowBytes = size_t(item.X1 - item.X0) * BPP;
  for (int row = item.Y0; row < item.Y1; row++) {
    // The offsets row − y and item.X0 − x skip the source pixels that fell outside the atlas.
    const uint8_t* src = pixels + size_t(row - y) * stride + size_t(item.X0 - x) * BPP;
    std::memcpy(&Pix[(size_t(row) * W + item.X0) * BPP], src, rowBytes);
    // Clears the gutter pixel right of the row when it lies inside the atlas.
    if (x + w < W) std::memset(&Pix[(size_t(row) * W + x + w) * BPP], 0, BPP);
  }
  if (y + h < H) {
    const int gx1 = std::min(x + w + 1, W);
    // Clears the bottom gutter row from the clipped left edge through the gutter column.
    std::memset(&Pix[(size_t(y + h) * W + item.X0) * BPP], 0, size_t(gx1 - item.X0) * BPP);
  }
  logChange(IRect{x, y, x + w + 1, y + h + 1}.Intersect(bounds));
}

bool Atlas::Grow() {
  if (W >= kMaxSide && H >= kMaxSide) return false;
  // max(…, 1) lets a zero side grow; e.g. 1024 × 4096 becomes 2048 × 4096.
  const int nw = std::min(std::max(W * 2, 1), kMaxSide);
  const int nh = std::min(std::max(H * 2, 1), kMaxSide);
  std::vector<uint8_t> pix(size_t(nw) * nh * BPP, 0);
  // Only rows below bottom_ (the normal shelves) are copied into the wider rows; transient rows
  // are dropped because top_ moves to the new H.
  const int rows = std::min(bottom_, H);
  for (int row = 0; row < rows; row++)
    std::memcpy(&pix[size_t(row) * nw * BPP], &Pix[size_t(row) * W * BPP], size_t(W) * BPP);
  Pix.swap(pix);
  W = nw;
  H = nh;
  transient_.clear();
  top_ = H;
  gen_++;
  version_++;
  log_.clear();
  return true;
}

Atlas::RepackResult Atlas::Repack(std::span<const IRect> live) {
  std::vector<size_t> order(live.size());
  std::iota(order.begin(), order.end(), 0);
  auto height = [&](size_t i) { return live[i].Y1 - live[i].Y0; };
  auto width = [&](size_t i) { return live[i].X1 - live[i].X0; };
  // Tallest first, then widest. The stable sort keeps input order for equal sizes, and similar
  // heights end up sharing shelves.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (height(a) != height(b)) return height(a) > height(b);
    return width(a) > width(b);
  });
  std::vector<Shelf> shelves;
  // The layout uses local shelves and marks, so a failing allocation returns before any pixel or
  // member changes.
  int bottom = 0, top = H;
  RepackResult res;
  res.rects.resize(live.size());
  for (size_t i : order) {
    Allocation a = allocIn(shelves, bottom, top, false, width(i), height(i));
    if (!a.ok) return RepackResult{};
    res.rects[i] = IRect{a.x, a.y, a.x + width(i), a.y + height(i)};
  }
  std::vector<uint8_t> pix(Pix.size(), 0);
  const IRect bounds{0, 0, W, H};
  for (size_t i = 0; i < live.size(); i++) {
    const IRect src = live[i].Intersect(bounds);
    if (src.Empty()) continue;
    const IRect& dst = res.rects[i];
    for (int row = src.Y0; row < src.Y1; row++) {
      std::memcpy(
          &pix[(size_t(dst.Y0 + row - live[i].Y0) * W + dst.X0 + src.X0 - live[i].X0) * BPP],
          &Pix[(size_t(row) * W + src.X0) * BPP], size_t(src.X1 - src.X0) * BPP);
    }
  }
  Pix.swap(pix);
  shelves_ = std::move(shelves);
  bottom_ = bottom;
  transient_.clear();
  top_ = H;
  gen_++;
  version_++;
  log_.clear();
  res.ok = true;
  return res;
}

void Atlas::Reset() {
  std::fill(Pix.begin(), Pix.end(), 0);
  shelves_.clear();
  transient_.clear();
  bottom_ = 0;
  top_ = H;
  log_.clear();
  gen_++;
  version_++;
}

void Atlas::ClearTransient() {
  transient_.clear();
  top_ = H;
}

Atlas::ChangeSet Atlas::Changes(uint64_t gen, uint64_t version) const {
  ChangeSet cs;
  if (gen != gen_) {
    cs.all = true;
    return cs;
  }
  if (version == version_) return cs;
  // The log covers the request only if its oldest entry is at most version + 1: asking from 10
  // while the log starts at 12 loses version 11, so everything is reported.
  if (log_.empty() || log_.front().version > version + 1) {
    cs.all = true;
    return cs;
  }
  IRect all;
  for (const LogEntry& e : log_) {
    if (e.version <= version) continue;
    cs.rects.push_back(e.rect);
    all = all.Union(e.rect);
  }
  // More than kChangesMax rectangles collapse into their single bounding box.
  if (cs.rects.size() > kChangesMax) cs.rects.assign(1, all);
  return cs;
}

bool Atlas::ChangedSince(uint64_t version, const IRect& r) const {
  if (version == version_) return false;
  // The same coverage rule applies; when the log cannot tell, the answer is true.
  if (log_.empty() || log_.front().version > version + 1) return true;
  for (const LogEntry& e : log_)
    if (e.version > version && e.rect.Overlaps(r)) return true;
  return false;
}

}  // namespace weft::scene
