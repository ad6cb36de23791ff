// The GPU renderer as a window's content host sees it: one required role
// (draw a scene, release) and optional roles the host probes with
// dynamic_cast, so each renderer offers only what its platform can do. The
// platform's own renderer (Direct3D 11 on Windows) is the factory unless
// another is registered; without either every window draws with the CPU
// rasteriser.
//
// Threads: renderers are made, used and released on the main thread. The
// factory registry may be read from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "weft/internal/platform/surface.h"

namespace weft::scene {
struct Scene;
}

namespace weft::gpu {

// Runs a closure on the main thread (the window's Conn.Post).
using PostFn = std::function<void(std::function<void()>)>;

class gpuRenderer {
 public:
  virtual ~gpuRenderer() = default;
  // Draws and presents the scene. An error means the device cannot be used
  // any more: the host releases the renderer and draws the frame on the CPU.
  virtual base::Status Render(const scene::Scene& s) = 0;
  // Frees every device resource; the renderer is not used afterwards.
  virtual void Release() = 0;
};

// The renderer runs on a software device (no hardware acceleration).
class softwareRenderer {
 public:
  virtual ~softwareRenderer() = default;
  virtual bool Software() = 0;
};

// The last Render failure was the device timing out (a hung GPU), not a loss.
class timeoutRenderer {
 public:
  virtual ~timeoutRenderer() = default;
  virtual bool TimedOut() = 0;
};

// The renderer posts work of its own (device-loss checks, waits) to the main
// thread.
class postingRenderer {
 public:
  virtual ~postingRenderer() = default;
  virtual void SetPost(PostFn post) = 0;
};

// The next Render draws everything (after a resize or a re-attachment).
class invalidatableRenderer {
 public:
  virtual ~invalidatableRenderer() = default;
  virtual void Invalidate() = 0;
};

// Frees cached images no frame used lately (the window went idle).
class idleTrimmingRenderer {
 public:
  virtual ~idleTrimmingRenderer() = default;
  virtual void TrimIdleImages() = 0;
};

// A short description of how the last frame was drawn, for frame statistics.
class frameInfoRenderer {
 public:
  virtual ~frameInfoRenderer() = default;
  virtual std::string FrameInfo() = 0;
};

class occludedRenderer {
 public:
  virtual ~occludedRenderer() = default;
  virtual void SetOccluded(bool occluded) = 0;
};

// Switches wide-gamut output; answers whether it is on afterwards.
class wideRenderer {
 public:
  virtual ~wideRenderer() = default;
  virtual bool SetWide(bool on) = 0;
};

// Something that knows when the display can take the next frame (a swap
// chain's waitable object, or the refresh waiter after CPU presents).
class displayWaiter {
 public:
  virtual ~displayWaiter() = default;
  // True when a frame may be drawn now. False keeps `wake`, which the waiter
  // runs once (from any thread) when the display is ready.
  virtual bool Ready(std::function<void()> wake) = 0;
  // False while frames reach the window some other way than a present the
  // waiter can see (copied with GDI); the host then paces them itself, as it
  // does frames drawn in memory.
  virtual bool Paces() = 0;
};

// A renderer that can leave its native surface and join a new one (the
// platform renewed the window's surface).
class renewableRenderer {
 public:
  virtual ~renewableRenderer() = default;
  virtual base::Status Attach(const platform::NativeSurface& native) = 0;
  virtual void Detach() = 0;
};

using Factory =
    std::function<base::Result<std::unique_ptr<gpuRenderer>>(const platform::NativeSurface&)>;

// Registers the GPU package's factory (replacing an earlier one); an empty
// function unregisters.
void RegisterFactory(Factory f);
// The registered factory, else the platform's (an empty function when the
// platform has none).
Factory RegisteredFactory();

}  // namespace weft::gpu
