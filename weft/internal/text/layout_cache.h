// The layout cache: Params → immutable Layout, with a recency list, a size
// estimate per layout and a frame-based eviction policy. Not locked; the
// System holds its mutex around every call.
#pragma once

#include <list>
#include <memory>
#include <unordered_map>

#include "weft/internal/text/layout.h"

namespace weft::text {

class LayoutCache {
 public:
  static constexpr size_t kMaxTotal = 64u << 20;
  static constexpr size_t kBigLayout = 8u << 20;  // also the total kept regardless of age
  static constexpr size_t kMaxLayout = 32u << 20;
  static constexpr size_t kMaxEntries = 4096;
  static constexpr uint64_t kRecentFrames = 8;

  // The cached layout for exactly `p` (marked used now), or null.
  std::shared_ptr<const Layout> Find(const Params& p, uint64_t frame);
  // Stores a layout under its Params if admission allows; answers whether it did.
  bool Put(std::shared_ptr<const Layout> layout, uint64_t frame);
  void Clear();

  size_t Entries() const { return map_.size(); }
  size_t Bytes() const { return total_; }

  // The estimated memory of a layout.
  static size_t Estimate(const Layout& l);

 private:
  struct entry {
    std::shared_ptr<const Layout> layout;
    size_t bytes = 0;
    uint64_t used = 0;
    std::list<const Params*>::iterator lru;
  };
  bool stale(const entry& e, uint64_t frame) const { return frame - e.used >= kRecentFrames; }
  void evict(const Params* key);

  std::unordered_map<Params, entry, ParamsHash> map_;
  std::list<const Params*> lru_;  // oldest first; points at map_ keys
  size_t total_ = 0;
};

}  // namespace weft::text
