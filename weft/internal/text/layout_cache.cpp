/*
 * Keeps immutable layouts keyed by their Params, plus a recency list of pointers to the map's keys
 * (oldest first) and a running total of estimated bytes. Find stamps a hit with the frame and
 * moves it to the list's end. Put estimates the layout, refuses oversized or duplicate ones, frees
 * room, inserts, then trims the oldest entries. evict keeps the map, the list and the total in
 * step, so every removal goes through it.
 */
#include "weft/internal/text/layout_cache.h"

namespace weft::text {

size_t LayoutCache::Estimate(const Layout& l) {
  const Params& p = l.Params;
  size_t n = p.Text.size() + p.Spans.size() + p.Ellipsis.size() + p.Style.Family.size() +
             p.Style.Features.size() + p.Style.Lang.size();
  // Runes are counted by capacity as well as size, so a reserved but unfilled buffer still adds to
  // the estimate.
  n += 4 * l.Runes.capacity() + 8 * l.Runes.size() + 616;
  if (l.Lines.size() > 1) n += 160 * (l.Lines.size() - 1);
  for (const Line& line : l.Lines) {
    n += 56 * line.Glyphs.capacity() + 72 * static_cast<size_t>(line.End - line.Start) + 72;
  }
  return n;
}

std::shared_ptr<const Layout> LayoutCache::Find(const Params& p, uint64_t frame) {
  auto it = map_.find(p);
  if (it == map_.end()) return nullptr;
  it->second.used = frame;
  lru_.splice(lru_.end(), lru_, it->second.lru);
  return it->second.layout;
}

void LayoutCache::evict(const Params* key) {
  auto it = map_.find(*key);
  total_ -= it->second.bytes;
  lru_.erase(it->second.lru);
  map_.erase(it);
}

bool LayoutCache::Put(std::shared_ptr<const Layout> layout, uint64_t frame) {
  const size_t bytes = Estimate(*layout);
  if (bytes > kMaxLayout) return false;
  if (map_.count(layout->Params)) return false;
  if (bytes > kBigLayout) {
    // A big layout only displaces entries that have not been used lately.
    size_t freeable = 0;
    for (const auto& [k, e] : map_) {
      if (stale(e, frame)) freeable += e.bytes;
    }
    // A big layout is refused when, even after evicting every stale entry, the total would stay
    // above kMaxTotal; recently used entries are never dropped to make room for it.
    if (total_ - freeable + bytes > kMaxTotal) return false;
    for (auto it = lru_.begin(); it != lru_.end() && total_ + bytes > kMaxTotal;) {
      // The iterator moves on before evict erases the node it pointed at, so the loop stays valid.
      const Params* key = *it++;
      if (stale(map_.find(*key)->second, frame)) evict(key);
    }
  }
  while (map_.size() >= kMaxEntries) evict(lru_.front());
  auto [it, ok] = map_.emplace(layout->Params, entry{});
  it->second.layout = std::move(layout);
  it->second.bytes = bytes;
  it->second.used = frame;
  it->second.lru = lru_.insert(lru_.end(), &it->first);
  total_ += bytes;
  // Past kMaxTotal the oldest entries go whatever their age; past kBigLayout only stale ones go.
  // Stopping at one entry keeps the new entry.
  while (lru_.size() > 1) {
    const entry& oldest = map_.find(*lru_.front())->second;
    bool over = total_ > kMaxTotal || (total_ > kBigLayout && stale(oldest, frame));
    if (!over) break;
    evict(lru_.front());
  }
  return true;  // the newest entry is never the one evicted
}

void LayoutCache::Clear() {
  map_.clear();
  lru_.clear();
  total_ = 0;
}

}  // namespace weft::text
