# Project-wide flags and the helpers every folder uses to declare its targets.

if(LUMIO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(LUMIO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                          WINVER=0x0A00)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # MinGW GCC 12 defines type_info::operator== both inline and in libstdc++;
  # C++23 programs using both make_shared and dynamic_cast fail to link otherwise.
  add_link_options(-Wl,--allow-multiple-definition)
endif()

set(LUMIO_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 reports impossible overlaps inside std::string at -O2/-O3 (GCC bug 105329).
  list(APPEND LUMIO_WARNINGS -Wno-restrict)
  # At -O3 GCC 12 also reports uninitialised reads through std::optional and
  # std::variant that cannot happen; the debug build keeps the warning.
  list(APPEND LUMIO_WARNINGS $<$<CONFIG:Release>:-Wno-maybe-uninitialized>)
endif()

# lumio_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
function(lumio_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LUMIO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# Test sources that read fixtures use the LUMIO_SOURCE_DIR macro. Only those
# files get the definition: an absolute path in every compile command would
# stop ccache from reusing objects between checkouts in different folders.
function(lumio_source_dir_for target)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    if(EXISTS ${abs})
      # Re-checked when the file changes.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${abs})
      file(STRINGS ${abs} uses REGEX "LUMIO_SOURCE_DIR" LIMIT_COUNT 1)
      if(uses)
        set_property(SOURCE ${abs} TARGET_DIRECTORY ${target} APPEND PROPERTY
                     COMPILE_DEFINITIONS LUMIO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      endif()
    endif()
  endforeach()
endfunction()

# lumio_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [WINDOWS_ONLY] [NATIVE_ONLY])
# One executable per module; ctest runs it once (a Wine start per test binary
# is the expensive part of the Windows suite, not the number of cases).
function(lumio_test name)
  cmake_parse_arguments(A "WINDOWS_ONLY;NATIVE_ONLY" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  if(A_WINDOWS_ONLY AND NOT WIN32)
    return()
  endif()
  if(A_NATIVE_ONLY AND WIN32)
    return()
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LUMIO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} lumio_gtest_main Threads::Threads)
  lumio_source_dir_for(${name} ${A_SOURCES})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT 300)
endfunction()

# lumio_bench(<name> SOURCES ... [DEPS ...])
# Benchmarks print their figures and append one JSON line per figure
# ({"name":..,"value":..,"unit":..}) to the file named by LUMIO_BENCH_RESULTS.
function(lumio_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LUMIO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
  lumio_source_dir_for(${name} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY LUMIO_BENCHES ${name})
endfunction()

# lumio_fuzzer(<name> SOURCES ... [DEPS ...]) — a libFuzzer target (clang preset).
function(lumio_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()
