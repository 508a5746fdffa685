// The fatal-error exit: " ERROR:  " and the message on standard error,
// then exit status 1 through the normal exit, so open streams are flushed.
#pragma once

[[noreturn]] void panic(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Every end of a tool on a fatal error passes through here: the pending
// outputs are discarded, then the normal exit with `status`. A fuzzing build (TILES_FUZZ) instead jumps back to
// the fuzzer's landing point, when one is set, so that one bad input does
// not end the whole fuzzing run.
[[noreturn]] void end_program(int status);

#ifdef TILES_FUZZ
#include <csetjmp>
// Set by a fuzz target around each run; end_program jumps there with
// status + 1 (setjmp's 0 means the first return).
extern std::jmp_buf *fuzz_landing;
#endif
