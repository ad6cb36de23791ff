// The backend's shared DirectComposition state: the one composition device
// of the process, made on first need, and the window parts that draw
// through it (surfaces composed without a redirection surface).
//
// 1. `device` makes the device when none is held. A failure logs
//    "weft: no DirectComposition: %v" and blocks new attempts by the
//    back-off of `compositionRetry`; attempts made while blocked fail
//    silently. A device on the software rasteriser logs that it draws with
//    WARP.
// 2. The system watches each device for removal and reports it with
//    `removed(id)` on the main thread (WM_APP+5 on the application window);
//    a report for a device that is no longer current is ignored.
// 3. `lose` logs "weft: DirectComposition failed, starting over: %v", frees
//    every client's compositor, invalidates the shared Direct3D device when
//    it reports itself removed, frees the device and arms the retry timer
//    (at once after the first loss, then with back-off; only ever earlier).
// 4. `recompose` (the retry timer fired) redraws each client whose
//    compositor lost its device, or re-arms the timer while creation is
//    still blocked.
//
// Platform-neutral: the device and the system calls sit behind
// `compositionDevice` and `compositionSystem`, which the Win32 backend
// implements with DirectComposition and tests with fakes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "weft/internal/win32/composition_retry.h"

namespace weft::win32 {

// A composition device as the state sees it.
class compositionDevice {
 public:
  virtual ~compositionDevice() = default;
  // Drawn by the software rasteriser (WARP), not the GPU.
  virtual bool software() = 0;
  // The Direct3D device under it reports itself removed.
  virtual bool removed() = 0;
  // Makes the shared Direct3D device lease replace the device on its next
  // acquisition.
  virtual void invalidateLease() = 0;
};

class compositionSystem {
 public:
  virtual ~compositionSystem() = default;
  // Makes a device on the shared Direct3D device and starts watching it for
  // removal; a removal is reported through `composition::removed(id)`.
  virtual base::Result<std::unique_ptr<compositionDevice>> create(uint64_t id) = 0;
  virtual int64_t now() = 0;  // milliseconds, monotonic
  // The retry timer (SetTimer id 1 on the application window).
  virtual void setTimer(int64_t delayMs) = 0;
  virtual void killTimer() = 0;
  virtual void log(const std::string& line) = 0;
};

// A window part that draws through the composition.
class compositionClient {
 public:
  virtual ~compositionClient() = default;
  // Drops everything it made on the device (the device is going away).
  virtual void freeCompositor() = 0;
  // Draws again; a surface requests a frame.
  virtual void redraw() = 0;
};

class composition {
 public:
  explicit composition(compositionSystem& system) : system_(system) {}
  ~composition();
  composition(const composition&) = delete;
  composition& operator=(const composition&) = delete;

  // The device, made when none is held; null while none can be made.
  // A joined client that asks and gets none is redrawn by `recompose` once
  // creation may be tried again.
  compositionDevice* device(compositionClient* asking = nullptr);
  // The id of the current device, 0 when none.
  uint64_t deviceId() const { return device_ ? id_ : 0; }

  void join(compositionClient* c);
  void leave(compositionClient* c);

  // The device with this id was removed (from the removal watch).
  void removed(uint64_t id);
  // The current device failed: start over.
  void lose(const base::Error& why);
  // The retry timer fired.
  void recompose();

  const compositionRetry& retry() const { return retry_; }

 private:
  struct member {
    compositionClient* client;
    bool lost;  // its compositor lost its device, or it found none
  };
  // Arms the retry timer for `at` unless it is armed for an earlier time.
  void arm(int64_t at);
  member* find(compositionClient* c);

  compositionSystem& system_;
  compositionRetry retry_;
  std::unique_ptr<compositionDevice> device_;
  uint64_t id_ = 0;  // ids of made devices count up from 1
  std::vector<member> clients_;
};

}  // namespace weft::win32
