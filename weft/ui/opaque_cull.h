// Opaque culling: after a tree is painted, the operations that a later
// opaque fill or a later hole hides completely are dropped from the scene,
// so neither the differ nor a renderer spends time on them (a window's root
// background hides nothing, but a full-window page over another does).
//
// Only unclipped, untransformed (or translated) solid fills with full alpha
// and opacity hide anything, and holes; a rounded box hides what lies inside
// its two straight-edged crosses. At most kOccluders (the largest) are kept
// while scanning, so the pass stays linear.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "weft/internal/scene/scene.h"

namespace weft::ui {

inline constexpr size_t kOccluders = 8;

// Drops hidden ops from `s`. `keep` lists op ranges [begin, end) that must
// stay (animated parts); they are renumbered to the culled list. Answers how
// many ops were dropped.
size_t cullHidden(scene::Scene& s, std::vector<std::pair<size_t, size_t>>& keep);

}  // namespace weft::ui
