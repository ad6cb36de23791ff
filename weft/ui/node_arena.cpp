#include "weft/ui/node_arena.h"

#include <bit>

namespace weft::ui {

node* nodeArena::alloc() {
  for (size_t c = 0; c < chunks_.size(); ++c) {
    chunk& ch = *chunks_[c];
    if (ch.free == 0) continue;
    int bit = std::countr_zero(ch.free);
    ch.free &= ~(1u << bit);
    node* n = &ch.nodes[bit];
    n->slot = static_cast<int32_t>(c * kChunk + bit);
    ++live_;
    return n;
  }
  chunks_.push_back(std::make_unique<chunk>());
  chunk& ch = *chunks_.back();
  ch.free = ~1u;
  node* n = &ch.nodes[0];
  n->slot = static_cast<int32_t>((chunks_.size() - 1) * kChunk);
  ++live_;
  return n;
}

void nodeArena::free(node* n) {
  if (n == nullptr || n->slot < 0) return;
  auto slot = static_cast<uint32_t>(n->slot);
  n->clear();  // also sets slot to -1
  chunks_[slot / kChunk]->free |= 1u << (slot % kChunk);
  --live_;
}

node* nodeArena::at(uint32_t slot) const {
  size_t c = slot / kChunk;
  if (c >= chunks_.size()) return nullptr;
  return &chunks_[c]->nodes[slot % kChunk];
}

void nodeArena::shrink() {
  while (chunks_.size() > 1 && chunks_.back()->free == ~0u && live_ * 4 < chunks_.size() * kChunk) {
    chunks_.pop_back();
  }
}

}  // namespace weft::ui
