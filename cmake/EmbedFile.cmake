# Writes one file as a C++ byte array (called by velmora_embed_files at build time).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Forty bytes a line keeps the generated file readable in a diff tool.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){40})" "\\1\n  " bytes "${bytes}")
file(WRITE ${HEADER} "// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <cstddef>\n"
  "extern const unsigned char embedded_${IDENT}[];\nextern const std::size_t embedded_${IDENT}_size;\n")
file(WRITE ${SOURCE} "// Generated from ${INPUT}; do not edit.\n#include \"embedded/${IDENT}.h\"\n"
  "const unsigned char embedded_${IDENT}[] = {\n  ${bytes}\n};\n"
  "const std::size_t embedded_${IDENT}_size = ${size};\n")
