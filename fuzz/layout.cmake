# Element trees come from every view of the toolkit: arbitrary styles and
# sizes must lay out, and the layout cache must give what an uncached layout
# gives.
lumio_fuzzer(layout_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/layout_fuzz.cpp
  DEPS weft_ui weft_ui_testing)
