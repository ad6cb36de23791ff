// The band workers shared by every renderer of the process. Threads start
// on demand, up to the largest number ever asked for (at most 7 helpers
// beside the calling thread), and live for the rest of the process.
#pragma once

#include <functional>

namespace weft::raster {

inline constexpr int kMaxWorkers = 8;  // helpers + the calling thread

// Runs fn(participant, band) for every band in [0, bands), with up to
// `participants` threads taking bands from a shared counter; the caller is
// participant 0 and works too. Returns when every band is done. A helper that
// wakes after all bands were taken finds nothing to do and touches nothing
// of the caller's, so a busy machine never makes the caller wait for it.
void RunBands(int participants, int bands, const std::function<void(int, int)>& fn);

// The number of processors to plan with (1..kMaxWorkers).
int Processors();

}  // namespace weft::raster
