# SVG documents come from icon files and, in the toolkit, from any caller.
#
# clang 14 cannot instantiate libstdc++ 12's std::expected, so the target
# builds the engine's sources itself and calls the expected-free ParseDoc; the
# announced concepts level is raised only so the headers' declarations parse.
set(_svg ${PROJECT_SOURCE_DIR}/weft/internal/svg)
lumio_fuzzer(svg_fuzz
  SOURCES
    svg_fuzz.cpp
    ${_svg}/compile.cpp ${_svg}/coverage.cpp ${_svg}/css.cpp ${_svg}/draw.cpp
    ${_svg}/flatten.cpp ${_svg}/geom.cpp ${_svg}/named_colors.cpp ${_svg}/parse.cpp
    ${_svg}/path_data.cpp ${_svg}/render.cpp ${_svg}/stroke.cpp ${_svg}/style.cpp
    ${_svg}/values.cpp ${_svg}/xml.cpp
    ${PROJECT_SOURCE_DIR}/weft/internal/scene/affine.cpp
    ${PROJECT_SOURCE_DIR}/base/utf.cpp ${PROJECT_SOURCE_DIR}/base/error.cpp)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  target_compile_options(svg_fuzz PRIVATE
    -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
endif()
