# The GPU renderer's frame builder on the screen-like view (bench/screen_view.h)
# at 1120 × 1296 (scale 2): CPU time to build instances and batches, and the
# number of batches (fewer is better). Google Benchmark (Debian
# libbenchmark-dev); the builder is platform-independent, so it runs natively.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  lumio_bench(gpu_bench SOURCES gpu_bench.cpp
              DEPS weft_gpu weft_ui_paint weft_ui_testing benchmark::benchmark)
else()
  message(STATUS "Google Benchmark not found: gpu_bench is not built (apt-get install libbenchmark-dev)")
endif()
