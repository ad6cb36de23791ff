# MessageFormat texts come from catalog files, which may be translated outside.
#
# clang 14 cannot instantiate libstdc++ 12's std::expected (it also does not
# announce the concepts level that <expected> checks for), so nothing built on
# base::Result compiles here. The parser and formatter need neither: the target
# builds their sources itself, calls the parser's expected-free entry, and
# raises the announced level only so the headers' declarations parse.
set(_i18n ${PROJECT_SOURCE_DIR}/weft/i18n)
lumio_fuzzer(messageformat_fuzz
  SOURCES
    messageformat_fuzz.cpp
    ${_i18n}/message_parse.cpp ${_i18n}/message_format.cpp ${_i18n}/plural.cpp
    ${_i18n}/number_format.cpp ${_i18n}/pseudo.cpp ${_i18n}/tag.cpp ${_i18n}/match.cpp
    ${_i18n}/cldr_data.cpp ${PROJECT_SOURCE_DIR}/base/utf.cpp)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  target_compile_options(messageformat_fuzz PRIVATE
    -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
endif()
