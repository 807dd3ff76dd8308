# Writes the bytes of a file as a C++ array, so that the program carries its pictures inside itself.
# -DIN=<file> -DOUT=<source> -DNAME=<function name>
if(EXISTS "${IN}")
  file(READ "${IN}" hex HEX)
else()
  set(hex "")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n#include <cstddef>\n#include <span>\n\n"
  "namespace {\nconst unsigned char data[] = {\n    ${bytes}0x00};\n}\n\n"
  "std::span<const unsigned char> ${NAME}() {\n"
  "    return {data, sizeof data - 1};\n}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
