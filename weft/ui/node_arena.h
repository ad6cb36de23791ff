// Nodes are kept in chunks of exactly 32 records with one free mask per chunk
// (bit set = slot free), so a steady-state frame allocates no nodes and node
// addresses never move.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "weft/ui/node.h"

namespace weft::ui {

class nodeArena {
 public:
  static constexpr int kChunk = 32;

  // Takes the lowest free slot of the first chunk that has one, appending a
  // chunk when every slot is taken.
  node* alloc();
  // Clears the node and returns its slot.
  void free(node* n);
  // The node in `slot`, or null when the slot does not exist.
  node* at(uint32_t slot) const;
  // Releases trailing chunks while more than one chunk remains, the last one
  // is completely free, and fewer than a quarter of all slots are live.
  void shrink();

  size_t chunks() const { return chunks_.size(); }
  size_t live() const { return live_; }

 private:
  // The nodes together, their extras after them.
  struct chunk {
    node nodes[kChunk];
    nodeExtras extras[kChunk];
    chunk() {
      for (int i = 0; i < kChunk; ++i) nodes[i].extras_ = &extras[i];
    }
  };
  std::vector<std::unique_ptr<chunk>> chunks_;
  std::vector<uint32_t> free_;  // one mask per chunk, kept together for the scan
  // Every chunk before this one is full: the scan may start here and still
  // find the lowest free slot of the first chunk that has one.
  size_t firstFree_ = 0;
  size_t live_ = 0;
};

}  // namespace weft::ui
