# URLs come from the network: redirect targets in Location headers.
lumio_fuzzer(url_fuzz
  SOURCES url_fuzz.cpp ${PROJECT_SOURCE_DIR}/base/url.cpp)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  target_compile_options(url_fuzz PRIVATE
    -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
endif()
