# Whole frames of a screen-like view: build, layout, paint and raster at
# scale 1 and 2, a frame with one small change, and a frame against cairo
# drawing the same shapes. cairo is a benchmark-only dependency (Debian
# libcairo2-dev); its drawing of scenes, defined here, is shared with
# raster.cmake (families are included in name order).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
if(CAIRO_FOUND)
  add_library(bench_cairo_scene STATIC cairo_scene.cpp)
  target_include_directories(bench_cairo_scene PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(bench_cairo_scene PRIVATE ${LUMIO_WARNINGS})
  target_link_libraries(bench_cairo_scene PUBLIC weft_scene PkgConfig::CAIRO)
  lumio_bench(frame_bench SOURCES frame_bench.cpp
              DEPS weft_ui_paint weft_raster weft_ui_testing bench_cairo_scene)
else()
  message(STATUS "cairo not found: frame_bench and raster_vs_cairo are not built "
                 "(apt-get install libcairo2-dev)")
endif()
