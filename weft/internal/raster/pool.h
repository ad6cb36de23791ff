// The band workers shared by every renderer of the process. Threads start
// on demand, up to the largest number ever asked for (at most 7 helpers
// beside the calling thread), and live for the rest of the process.
#pragma once

#include <functional>

namespace weft::raster {

inline constexpr int kMaxWorkers = 8;  // helpers + the calling thread

// Runs `job(participant)` on `participants` threads at once — the caller is
// participant 0 — and returns when all have finished. participants ≤ 1 runs
// the job on the caller only.
void RunParallel(int participants, const std::function<void(int)>& job);

// The number of processors to plan with (1..kMaxWorkers).
int Processors();

}  // namespace weft::raster
