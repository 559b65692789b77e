# cmake -DINPUT=emor.txt -DOUTPUT=emor_data.cpp -P emor_generate.cmake
# Rows of the input: the mean curve f0, then the basis curves h1..h25; '#' starts a comment line.
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "EMoR data not found: ${INPUT}")
endif()
file(STRINGS "${INPUT}" lines)
set(rows "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  string(REGEX MATCHALL "[^ \t\r]+" values "${line}")
  list(LENGTH values n)
  if(NOT n EQUAL 1024)
    math(EXPR row "${count} + 1")
    message(FATAL_ERROR "${INPUT}: row ${row} has ${n} samples, 1024 expected")
  endif()
  foreach(v IN LISTS values)
    if(NOT v MATCHES "^[-+]?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?$")
      message(FATAL_ERROR "${INPUT}: '${v}' is not a number")
    endif()
  endforeach()
  list(JOIN values ",\n" body)
  string(APPEND rows "  // row ${count}\n${body},\n")
  math(EXPR count "${count} + 1")
endforeach()
if(NOT count EQUAL 26)
  message(FATAL_ERROR "${INPUT}: ${count} rows, 26 expected (mean curve and 25 basis curves)")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from emor.txt by emor_generate.cmake; do not edit.
#include \"algorithms/photometric/emor.h\"

namespace ZerivBase {
namespace Photometric {
namespace emor {

const double curves[curveCount * sampleCount] = {
${rows}};

}  // namespace emor
}  // namespace Photometric
}  // namespace ZerivBase
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
