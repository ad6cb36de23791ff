# The setup file's payload tar stream, entry names and metadata record.
lumio_fuzzer(installer_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/installer_fuzz.cpp
  DEPS lumio_installer_engine lumio_installer)
