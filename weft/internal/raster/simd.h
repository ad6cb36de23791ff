// SSE2 where the target has it (every x86-64 compiler): WEFT_RASTER_SSE2 is
// defined and <emmintrin.h> included. Code using it keeps a scalar form with
// the same operations for other targets.
#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WEFT_RASTER_SSE2 1
#endif
