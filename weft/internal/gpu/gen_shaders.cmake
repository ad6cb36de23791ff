# Expands shaders.hlsl once per batch-class variant with the C preprocessor
# (Wine's HLSL compiler cannot expand macros that call macros), then packs
# the variants, one after another, into a single Zstandard frame: they share
# almost all their text, so 340 KB of HLSL become a few KB in the program.
# Writes the frame and each variant's end offset for shader_source.cpp.
#   -DCPP=<compiler> -DZSTD=<zstd program> -DSRC=<shaders.hlsl> -DOUT=<generated .cpp>
set(classes general plain fill shadow glyph subpixel image)
set(all "")
set(ends "")
foreach(cls RANGE 6)
  foreach(cont RANGE 1)
    set(defs -DHAS_CONTINUOUS=${cont})
    if(NOT cls EQUAL 0)
      macro(flag name on)
        if(${on})
          list(APPEND defs -D${name}=1)
        else()
          list(APPEND defs -D${name}=0)
        endif()
      endmacro()
      set(fill OFF)
      set(paint OFF)
      set(border OFF)
      if(cls EQUAL 1 OR cls EQUAL 2)
        set(fill ON)
      endif()
      if(cls EQUAL 2 OR cls EQUAL 4 OR cls EQUAL 5)
        set(paint ON)
      endif()
      if(cls EQUAL 2)
        set(border ON)
      endif()
      set(shadow OFF)
      set(glyph OFF)
      set(subpixel OFF)
      set(image OFF)
      if(cls EQUAL 3)
        set(shadow ON)
      endif()
      if(cls EQUAL 4)
        set(glyph ON)
      endif()
      if(cls EQUAL 5)
        set(subpixel ON)
      endif()
      if(cls EQUAL 6)
        set(image ON)
      endif()
      flag(HAS_FILL fill)
      flag(HAS_PAINT paint)
      flag(HAS_BORDER border)
      flag(HAS_SHADOW shadow)
      flag(HAS_GLYPH glyph)
      flag(HAS_SUBPIXEL subpixel)
      flag(HAS_IMAGE image)
      flag(HAS_TRANSFORM OFF)
    endif()
    execute_process(
      COMMAND ${CPP} -E -P -x c -undef ${defs} ${SRC}
      OUTPUT_VARIABLE expanded
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "expanding ${SRC} failed (${rc})")
    endif()
    string(APPEND all "${expanded}")
    string(LENGTH "${all}" end)
    list(GET classes ${cls} name)
    string(APPEND ends "    ${end},  // ${name}, continuous corners ${cont}\n")
  endforeach()
endforeach()

# The custom-effect variant last: only the effect part (transforms and
# continuous corners included) and the backdrop passes, with the places the
# renderer fills with each effect's fields and statements.
execute_process(
  COMMAND ${CPP} -E -P -x c -undef -DHAS_FILL=0 -DHAS_PAINT=0 -DHAS_BORDER=0 -DHAS_SHADOW=0
          -DHAS_GLYPH=0 -DHAS_SUBPIXEL=0 -DHAS_IMAGE=0 -DHAS_TRANSFORM=1 -DHAS_CONTINUOUS=1
          -DHAS_EFFECT=1 ${SRC}
  OUTPUT_VARIABLE expanded
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "expanding ${SRC} failed (${rc})")
endif()
string(APPEND all "${expanded}")
string(LENGTH "${all}" end)
string(APPEND ends "    ${end},  // custom effects\n")

file(WRITE ${OUT}.hlsl "${all}")
execute_process(
  COMMAND ${ZSTD} -q -f -19 ${OUT}.hlsl -o ${OUT}.zst
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compressing the shader variants failed (${rc})")
endif()
file(READ ${OUT}.zst hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
file(REMOVE ${OUT}.hlsl ${OUT}.zst)

set(text "// Generated from shaders.hlsl by gen_shaders.cmake; do not edit.\n")
string(APPEND text "#include <cstddef>\n#include <cstdint>\n\nnamespace weft::gpu {\n\n")
string(APPEND text "extern const uint8_t kShaderPack[];\n")
string(APPEND text "extern const size_t kShaderPackSize;\n")
string(APPEND text "extern const size_t kShaderVariantEnds[15];\n\n")
string(APPEND text "const uint8_t kShaderPack[] = {\n    ${bytes}\n};\n")
string(APPEND text "const size_t kShaderPackSize = sizeof(kShaderPack);\n")
string(APPEND text "const size_t kShaderVariantEnds[15] = {\n${ends}};\n\n")
string(APPEND text "}  // namespace weft::gpu\n")
file(WRITE ${OUT}.tmp "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
