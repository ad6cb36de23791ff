/*
 * Hands out nodes from fixed chunks and tracks each chunk's free slots as one bit mask. alloc
 * takes the lowest set bit at or after firstFree_, free sets the bit back and lowers firstFree_,
 * and shrink drops trailing chunks. A node's slot stores chunk × 32 + bit, which free and at
 * decode.
 */
#include "weft/ui/node_arena.h"

#include <algorithm>
#include <bit>

namespace weft::ui {

node* nodeArena::alloc() {
  for (size_t c = firstFree_; c < free_.size(); ++c) {
    uint32_t& mask = free_[c];
    if (mask == 0) continue;
    firstFree_ = c;
    int bit = std::countr_zero(mask);
    mask &= ~(1u << bit);
    node* n = &chunks_[c]->nodes[bit];
    n->slot = static_cast<int32_t>(c * kChunk + bit);
    ++live_;
    return n;
  }
  chunks_.push_back(std::make_unique<chunk>());
  // All bits set except bit 0, because the new node at nodes[0] is handed out at once.
  free_.push_back(~1u);
  firstFree_ = free_.size() - 1;
  node* n = &chunks_.back()->nodes[0];
  n->slot = static_cast<int32_t>((chunks_.size() - 1) * kChunk);
  ++live_;
  return n;
}

void nodeArena::free(node* n) {
  if (n == nullptr || n->slot < 0) return;
  auto slot = static_cast<uint32_t>(n->slot);
  n->clear();  // also sets slot to -1
  // node::clear keeps the layout record, so it is reset here; the next node taken from this slot
  // starts with an empty record.
  n->rec = layoutRecord{};
  free_[slot / kChunk] |= 1u << (slot % kChunk);
  firstFree_ = std::min<size_t>(firstFree_, slot / kChunk);
  --live_;
}

node* nodeArena::at(uint32_t slot) const {
  size_t c = slot / kChunk;
  if (c >= chunks_.size()) return nullptr;
  return &chunks_[c]->nodes[slot % kChunk];
}

void nodeArena::shrink() {
  while (chunks_.size() > 1 && free_.back() == ~0u && live_ * 4 < chunks_.size() * kChunk) {
    chunks_.pop_back();
    free_.pop_back();
  }
  if (firstFree_ >= free_.size()) firstFree_ = free_.empty() ? 0 : free_.size() - 1;
}

}  // namespace weft::ui
