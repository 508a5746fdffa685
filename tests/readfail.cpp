// Loaded into a tool with LD_PRELOAD: the file whose name (the part after
// the last "/") is $READFAIL_NAME, opened for reading, gives its first
// $READFAIL_AFTER bytes and then a read error (EIO), as a failing disk
// would in the middle of a file.
//
// $READFAIL_SCRATCH spoils the scratch files that tmpfile makes: "none",
// none is made (ENOSPC); "full", writes to it fail, as on a full disk;
// "unreadable", writes and seeks succeed and reads fail (EIO).
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct failing_file {
    FILE *real;
    long left;  // bytes still to give before the error
};

ssize_t failing_read(void *cookie, char *buf, size_t size)
{
    failing_file *f = static_cast<failing_file *>(cookie);
    if (f->left <= 0) {
        errno = EIO;
        return -1;
    }
    size_t n = size < static_cast<size_t>(f->left) ? size : static_cast<size_t>(f->left);
    n = std::fread(buf, 1, n, f->real);
    f->left -= static_cast<long>(n);
    return static_cast<ssize_t>(n);
}

int failing_close(void *cookie)
{
    failing_file *f = static_cast<failing_file *>(cookie);
    return std::fclose(f->real);
}

using fopen_fn = FILE *(*)(const char *, const char *);

// Static, so that a file a tool leaves open at its end is no leak.
failing_file pool[16];
int pool_used = 0;

}  // namespace

extern "C" FILE *fopen(const char *path, const char *mode)
{
    static fopen_fn real_fopen = reinterpret_cast<fopen_fn>(dlsym(RTLD_NEXT, "fopen"));
    FILE *real = real_fopen(path, mode);
    const char *name = std::getenv("READFAIL_NAME");
    const char *after = std::getenv("READFAIL_AFTER");
    const char *base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    if (!real || !name || !after || mode[0] != 'r' || std::strcmp(base, name) != 0 ||
        pool_used == 16)
        return real;
    failing_file *f = &pool[pool_used++];
    f->real = real;
    f->left = std::atol(after);
    cookie_io_functions_t io = {failing_read, nullptr, nullptr, failing_close};
    return fopencookie(f, mode, io);
}

namespace {

ssize_t discard_write(void *, const char *, size_t size) { return static_cast<ssize_t>(size); }

ssize_t eio_read(void *, char *, size_t)
{
    errno = EIO;
    return -1;
}

int no_seek(void *, off64_t *offset, int)
{
    *offset = 0;
    return 0;
}

}  // namespace

extern "C" FILE *tmpfile(void)
{
    using tmpfile_fn = FILE *(*)();
    static tmpfile_fn real_tmpfile = reinterpret_cast<tmpfile_fn>(dlsym(RTLD_NEXT, "tmpfile"));
    const char *how = std::getenv("READFAIL_SCRATCH");
    if (!how)
        return real_tmpfile();
    if (std::strcmp(how, "none") == 0) {
        errno = ENOSPC;
        return nullptr;
    }
    if (std::strcmp(how, "full") == 0)
        return fopen("/dev/full", "w+b");
    cookie_io_functions_t io = {eio_read, discard_write, no_seek, nullptr};
    return fopencookie(nullptr, "w+b", io);
}
