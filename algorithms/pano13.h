// The one way into libpano13 (panorama tools). Its C headers declare their functions without
// extern "C" and define macros (min, PI, TRUE, VERSION, ...) that clash with C++ code, so they
// are included here, inside extern "C", after the C++ headers that their macros would break,
// and the macros are undefined afterwards. Include this only from .cpp files.
#pragma once

// Standard headers that filter.h pulls in through their C names; the C++ forms must be
// complete before the min macro of PTcommon.h exists.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

extern "C" {
#include <pano13/panorama.h>
#include <pano13/filter.h>
#include <pano13/queryfeature.h>
#include <pano13/PTcommon.h>
}

// Generic names and words that C++ code uses for its own purposes.
#undef min
#undef max
#undef PI
#undef HALF_PI
#undef TRUE
#undef FALSE
#undef bzero
#undef EPSLN
#undef VERSION
#undef PREF_VERSION
#undef LONGVERSION
#undef INLINE
#undef NUMPTS
#undef NORM_ANGLE
#undef NORM_ANGLE_RAD
#undef DEG_TO_RAD
#undef RAD_TO_DEG
#undef SCALAR_PRODUCT
#undef ABS_SQUARED
#undef ABS_VECTOR
#undef CROSS_PRODUCT
#undef DIFF_VECTOR
#undef DIST_VECTOR
#undef CopyPTPoint
#undef SamePTPoint
#undef SetDesc
#undef GetBitsPerChannel
#undef GetChannels
#undef FullPathtoString
#undef LOOP_IMAGE
// File helpers of filter.h, written as function-like and object-like macros.
#undef file_spec
#undef nfile_spec
#undef myopen
#undef mywrite
#undef myread
#undef myclose
#undef mycreate
#undef mydelete
#undef myrename
#undef write_text
#undef write_bin
#undef read_text
#undef read_bin
#undef read_write_text
#undef append_bin
#undef p2cstr
#undef c2pstr
#undef LONGLONGNUMBER
#undef NUMBERLONGLONG
#undef LONGNUMBER
#undef NUMBERLONG
#undef SHORTNUMBER
#undef NUMBERSHORT
#undef WRITEUCHAR
#undef WRITESHORT
#undef WRITEINT32
#undef WRITEINT64
#undef READINT32
#undef READINT64
#undef READSHORT
#undef READUCHAR
#undef DBL_TO_UC
#undef DBL_TO_US
#undef DBL_TO_FL
