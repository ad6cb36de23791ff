# cairo is a benchmark-only dependency (Debian libcairo2-dev). Its drawing of
# scenes, defined here, is shared by the benchmarks that compare with it
# (families are included in name order, so raster.cmake comes later).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
if(CAIRO_FOUND)
  add_library(bench_cairo_scene STATIC cairo_scene.cpp)
  target_include_directories(bench_cairo_scene PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(bench_cairo_scene PRIVATE ${LUMIO_WARNINGS})
  target_link_libraries(bench_cairo_scene PUBLIC weft_scene PkgConfig::CAIRO)
else()
  message(STATUS "cairo not found: raster_vs_cairo is not built (apt-get install libcairo2-dev)")
endif()
