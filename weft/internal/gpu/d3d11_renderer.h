// The Direct3D 11 renderer of one window: a lease on the shared device, a
// flip-model swap chain on the window (or, for windows composed without a
// redirection surface, a composition swap chain shown through
// DirectComposition), the frame drawer, a Differ for damage, and the swap
// chain's frame-latency waitable object.
//
// Where swap chains on child windows show nothing (Wine), the frame is read
// back and copied to the window with GDI instead of being presented.
//
// Each Render diffs the scene, redraws the damage into the frame texture,
// copies it to the back buffer and presents with the damage as dirty
// rectangles (whole frames when WEFT_PARTIAL is "0"); an unchanged scene
// presents nothing. Sync interval 1, or 0 with tearing when frames are
// uncapped and the system allows it.
//
// Pacing (present_pacing.h): a frame drawn while the previous one is still
// on screen is held and presented by a closure posted to the main thread
// once the latency object is signalled; a newer frame replaces a held one,
// and Release drops it. After each present the frame runtime is woken at
// once, or after the composition when the frame's GPU cost (timestamp
// queries, d3d11_frame_cost.h) is below three quarters of the refresh
// period. Frames copied with GDI are never held. A present of a held frame
// that fails is reported by the next Render.
//
// Threads: made, used and released on the main thread. The latency and
// composition waits run on background threads that only record readiness,
// post the held frame's present and run the wake-up closure the host left.
#pragma once

#include <windows.h>

#include <memory>

#include "base/error.h"
#include "weft/internal/gpu/renderer.h"
#include "weft/internal/platform/surface.h"

namespace weft::gpu {

// Makes the renderer for a window. Fails with "d3d11: no window" without a
// window handle, and with the device, swap chain and shader texts
// ("d3d11: cannot create a device: %#x", "d3d11: cannot create the swap
// chain: %#x", "d3d11: no DirectComposition: %w", ...).
base::Result<std::unique_ptr<gpuRenderer>> NewD3D11Renderer(const platform::NativeSurface& native);

// Tests: a waitable handle (a semaphore the test releases when "the display
// took a frame") that renderers made afterwards use in place of their swap
// chain's frame-latency object; each keeps its own duplicate. A null handle
// restores the swap chain's own.
void SetLatencySeam(HANDLE latency);

}  // namespace weft::gpu
