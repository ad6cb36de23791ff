/*
 * Counted leases on one held device, all under one lock, so a lease count and the slot's contents
 * never change apart.
 */
#include "weft/internal/gpu/device_slot.h"

namespace weft::gpu {

base::Result<std::shared_ptr<sharedDevice>> deviceSlot::Acquire() {
  std::lock_guard<std::mutex> lock(mu_);
  if (held_ && held_->Invalid.load()) held_.reset();
  if (held_ && held_->Software) {
    // Asks for hardware only; the new device replaces the software one only if it is made, is
    // non-null and is not software, so any failure keeps the software device.
    if (auto hw = create_(true); hw && *hw && !(*hw)->Software) held_ = std::move(*hw);
  }
  if (!held_) {
    auto made = create_(false);
    if (!made) return std::unexpected(made.error());
    held_ = std::move(*made);
  }
  held_->refs++;
  return held_;
}

void deviceSlot::Release(const std::shared_ptr<sharedDevice>& d) {
  if (!d) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (--d->refs > 0) return;
  if (held_ == d) held_.reset();
}

std::shared_ptr<sharedDevice> deviceSlot::Held() {
  std::lock_guard<std::mutex> lock(mu_);
  return held_;
}

}  // namespace weft::gpu
