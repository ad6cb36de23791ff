# The setup file's PE headers, certificate tables and trailer, as OpenBundle reads them.
lumio_fuzzer(bundle_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bundle_fuzz.cpp
  DEPS lumio_installer)
