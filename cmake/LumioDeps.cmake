# Third-party libraries. Natively they come from Debian's -dev packages; for the
# Windows build they are static MinGW builds that `./dev setup` makes from Debian
# source packages into a cache outside the checkout (LUMIO_MINGW_DEPS).

option(LUMIO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(LUMIO_TSAN "Build with ThreadSanitizer" OFF)
option(LUMIO_BENCH "Build benchmarks" OFF)
option(LUMIO_FUZZ "Build libFuzzer targets (clang only)" OFF)

find_package(Threads REQUIRED)

if(WIN32)
  if(NOT LUMIO_MINGW_DEPS)
    message(FATAL_ERROR "LUMIO_MINGW_DEPS is not set; run ./dev setup")
  endif()
  set(_deps "${LUMIO_MINGW_DEPS}")
  add_library(lumio_zstd STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_zstd PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libzstd.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include")
  add_library(lumio_zlib STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_zlib PROPERTIES IMPORTED_LOCATION "/usr/x86_64-w64-mingw32/lib/libz.a")
  add_library(lumio_png STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_png PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libpng16.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include"
    INTERFACE_LINK_LIBRARIES lumio_zlib)
  add_library(lumio_expat STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_expat PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libexpat.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include"
    INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
  # nlohmann-json is header-only; a folder holding only a symlink to it keeps
  # /usr/include (the host's C library headers) off the cross compiler's path.
  add_library(lumio_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(lumio_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_deps}/json-include")
  add_library(lumio_gtest STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_gtest PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libgtest.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_deps}/include")
  add_library(lumio_gmock STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_gmock PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libgmock.a"
    INTERFACE_LINK_LIBRARIES lumio_gtest)
  add_library(lumio_gtest_main STATIC IMPORTED GLOBAL)
  set_target_properties(lumio_gtest_main PROPERTIES IMPORTED_LOCATION "${_deps}/lib/libgtest_main.a"
    INTERFACE_LINK_LIBRARIES lumio_gmock)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
  add_library(lumio_zstd ALIAS PkgConfig::ZSTD)
  find_package(PNG REQUIRED)
  add_library(lumio_png ALIAS PNG::PNG)
  find_package(EXPAT REQUIRED)
  add_library(lumio_expat ALIAS EXPAT::EXPAT)
  find_package(nlohmann_json 3.11 REQUIRED)
  add_library(lumio_json ALIAS nlohmann_json::nlohmann_json)
  find_package(GTest REQUIRED)
  add_library(lumio_gtest_main INTERFACE)
  target_link_libraries(lumio_gtest_main INTERFACE GTest::gtest_main GTest::gmock)
endif()
