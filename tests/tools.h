// The built programs the tests run, quoted for their shell commands, from
// the paths the build gives every test program that runs them.
#pragma once

#include <cstddef>
#include <string>

#include "testutil.h"

namespace testutil {

inline const std::string sheetcut = quote(SHEETCUT_PATH);
inline const std::string sheetpaint = quote(SHEETPAINT_PATH);
inline const std::string tilediff = quote(TILEDIFF_PATH);
inline const std::string tilemerge = quote(TILEMERGE_PATH);

// The environment, at the front of a command, that preloads readfail.cpp's
// library, which makes reading a named file fail part-way; ASan, which
// wants to be loaded first, is told to let it.
inline const std::string readfail =
    "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 LD_PRELOAD=" + quote(READFAIL_PATH);

// That environment, with reading the file `name` failing after `after` bytes.
inline std::string read_error(const std::string &name, std::size_t after)
{
    return readfail + " READFAIL_NAME=" + name + " READFAIL_AFTER=" + std::to_string(after) + " ";
}

}  // namespace testutil
