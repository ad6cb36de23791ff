// The process's one shared GPU device: a slot guarded by a lock, handed out
// as counted leases. Platform-independent; the Direct3D code supplies the
// device type and the function that makes one.
//
// Acquire drops the held device when it was invalidated (removed or reset),
// tries hardware again while the held device is the software rasteriser
// (keeping it when that fails), creates a device when none is held, and
// counts the lease. Release uncounts it; the last lease of a device frees
// it and clears the slot when the slot still holds that device. A device
// replaced in the slot lives on until its own leases are released.
//
// Threads: any; the lock is a leaf and is not held while the device is used.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "base/error.h"

namespace weft::gpu {

struct sharedDevice {
  virtual ~sharedDevice() = default;
  bool Software = false;             // the software (WARP) rasteriser
  std::atomic<bool> Invalid{false};  // removed or reset: replace on next Acquire
  int refs = 0;                      // leases; guarded by the slot's lock
};

class deviceSlot {
 public:
  // Makes a device: `hardwareOnly` when only a hardware device will do (a
  // software one is held already).
  using Create = std::function<base::Result<std::shared_ptr<sharedDevice>>(bool hardwareOnly)>;

  explicit deviceSlot(Create create) : create_(std::move(create)) {}

  base::Result<std::shared_ptr<sharedDevice>> Acquire();
  void Release(const std::shared_ptr<sharedDevice>& d);

  // The device the slot holds now (tests).
  std::shared_ptr<sharedDevice> Held();

 private:
  std::mutex mu_;
  Create create_;
  std::shared_ptr<sharedDevice> held_;
};

}  // namespace weft::gpu
