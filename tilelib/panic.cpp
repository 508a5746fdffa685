#include "panic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
// Raised on entry; a panic while one is being reported aborts at once
// instead of recursing through a broken state.
unsigned char panicking = 0;
}  // namespace

void panic(const char *format, ...)
{
    if (panicking++)
        std::abort();
    std::fputs(" ERROR:  ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    std::exit(1);
}
