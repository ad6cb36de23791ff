# Compiles files into the program as byte arrays, so catalogs read nothing
# from disk at run time.
#
#   weft_embed_files(<target> FUNCTION <ns::Name> BASE <dir> FILES <file>...)
#
# adds to <target> a generated source defining
#   std::span<const weft::i18n::EmbeddedFile> <ns::Name>();
# whose entries are named by their paths relative to BASE.

set(WEFT_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)

function(weft_embed_files target)
  cmake_parse_arguments(A "" "FUNCTION;BASE" "FILES" ${ARGN})
  if(NOT A_FUNCTION OR NOT A_FILES)
    message(FATAL_ERROR "weft_embed_files: FUNCTION and FILES are required")
  endif()
  get_filename_component(base "${A_BASE}" ABSOLUTE)
  set(files)
  foreach(f IN LISTS A_FILES)
    get_filename_component(abs "${f}" ABSOLUTE)
    list(APPEND files "${abs}")
  endforeach()
  string(MAKE_C_IDENTIFIER "${A_FUNCTION}" id)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded_${id}.cpp")
  # A list would be split on its way through the command line; "|" is not.
  string(REPLACE ";" "|" joined "${files}")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" "-DFUNCTION=${A_FUNCTION}" "-DBASE=${base}"
            "-DFILES=${joined}" -P "${WEFT_EMBED_SCRIPT}"
    DEPENDS ${files} "${WEFT_EMBED_SCRIPT}"
    COMMENT "Embedding ${A_FUNCTION}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
