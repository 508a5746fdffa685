// Loaded into a tool with LD_PRELOAD: each rename of a file into place
// (rename, renameat) first sends the tool the signal numbered
// $RENAMESIGNAL, as a ^C or a kill that arrives just as the output goes
// into place would, and then renames.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void send_signal()
{
    const char *sig = std::getenv("RENAMESIGNAL");
    if (sig && *sig)
        kill(getpid(), std::atoi(sig));
}

}  // namespace

extern "C" int rename(const char *from, const char *to)
{
    using rename_fn = int (*)(const char *, const char *);
    static const rename_fn real = reinterpret_cast<rename_fn>(dlsym(RTLD_NEXT, "rename"));
    send_signal();
    return real(from, to);
}

extern "C" int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    using renameat_fn = int (*)(int, const char *, int, const char *);
    static const renameat_fn real = reinterpret_cast<renameat_fn>(dlsym(RTLD_NEXT, "renameat"));
    send_signal();
    return real(from_dir, from, to_dir, to);
}
