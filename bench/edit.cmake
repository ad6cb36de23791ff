# Text editing: one character typed into a long text input, through the
# frame that lays it out and paints it (Google Benchmark).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  lumio_bench(edit_bench SOURCES edit_bench.cpp
              DEPS weft_ui_paint weft_ui_testing benchmark::benchmark)
else()
  message(STATUS "Google Benchmark not found: edit_bench is not built "
                 "(apt-get install libbenchmark-dev)")
endif()
