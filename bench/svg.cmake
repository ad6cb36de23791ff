# The SVG engine against rsvg-convert (benchmark-only dependency: Debian
# librsvg2-bin) on the setup's icons and larger documents.
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  lumio_bench(svg_vs_rsvg SOURCES svg_vs_rsvg.cpp DEPS weft_svg weft_raster)
  target_compile_definitions(svg_vs_rsvg PRIVATE RSVG_CONVERT="${RSVG_CONVERT}")
else()
  message(STATUS "rsvg-convert not found: svg_vs_rsvg is not built (apt-get install librsvg2-bin)")
endif()
