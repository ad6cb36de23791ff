# The CPU rasteriser against cairo on the same scene (cairo's drawing of
# scenes comes from frame.cmake).
if(TARGET bench_cairo_scene)
  lumio_bench(raster_vs_cairo SOURCES raster_vs_cairo.cpp DEPS weft_raster bench_cairo_scene)
endif()
