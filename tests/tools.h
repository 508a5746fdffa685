// The built programs the tests run, quoted for their shell commands, from
// the paths the build gives every test program that runs them.
#pragma once

#include <string>

#include "testutil.h"

namespace testutil {

inline const std::string sheetcut = quote(SHEETCUT_PATH);
inline const std::string sheetpaint = quote(SHEETPAINT_PATH);
inline const std::string tilediff = quote(TILEDIFF_PATH);
inline const std::string tilemerge = quote(TILEMERGE_PATH);
// Preloaded, it makes reading a named file fail part-way (readfail.cpp).
inline const std::string readfail = quote(READFAIL_PATH);

}  // namespace testutil
