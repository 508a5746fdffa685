#include "panic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "outfile.h"

#ifdef TILES_FUZZ
std::jmp_buf *fuzz_landing = nullptr;
#endif

void end_program(int status)
{
    // A fatal end is a failed run: its outputs must not replace anything.
    output_discard();
#ifdef TILES_FUZZ
    if (fuzz_landing) {
        output_fatal_end_over();
        std::longjmp(*fuzz_landing, status + 1);
    }
#endif
    std::exit(status);
}

void panic(const char *format, ...)
{
    // A panic while one is being reported aborts at once instead of
    // recursing through a broken state.
    if (!output_fatal_end_begins())
        std::abort();
    std::fputs(" ERROR:  ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    end_program(1);
}
