// The fatal-error exit: " ERROR:  " and the message on standard error,
// then exit status 1 through the normal exit, so open streams are flushed.
#pragma once

[[noreturn]] void panic(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
