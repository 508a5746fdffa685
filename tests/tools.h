// The built programs the tests run, quoted for their shell commands: each
// one whose path the test program's build defines.
#pragma once

#include <string>

#include "testutil.h"

namespace testutil {

#ifdef SHEETCUT_PATH
inline const std::string sheetcut = quote(SHEETCUT_PATH);
#endif
#ifdef SHEETPAINT_PATH
inline const std::string sheetpaint = quote(SHEETPAINT_PATH);
#endif
#ifdef TILEDIFF_PATH
inline const std::string tilediff = quote(TILEDIFF_PATH);
#endif
#ifdef TILEMERGE_PATH
inline const std::string tilemerge = quote(TILEMERGE_PATH);
#endif
#ifdef READFAIL_PATH
// The library that makes reading a named file fail part-way (readfail.cpp).
inline const std::string readfail = quote(READFAIL_PATH);
#endif

}  // namespace testutil
