# The CPU rasteriser against cairo on the same scene (benchmark-only
# dependency: Debian libcairo2-dev).
find_package(PkgConfig REQUIRED)
pkg_check_modules(CAIRO IMPORTED_TARGET cairo)
if(CAIRO_FOUND)
  lumio_bench(raster_vs_cairo SOURCES raster_vs_cairo.cpp DEPS weft_raster PkgConfig::CAIRO)
else()
  message(STATUS "cairo not found: raster_vs_cairo is not built (apt-get install libcairo2-dev)")
endif()
