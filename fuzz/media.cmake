# The Store catalog's JSON and the update service's XML come from the network.
lumio_fuzzer(media_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_fuzz.cpp
  DEPS lumio_media)
