// Outputs written beside their targets and renamed into place.
//
// Each pending output has a slot: the temporary file's path, the target it
// replaces and the stream. The slots live in static storage and the paths
// are in them before the temporary file exists, so that the handler of a
// fatal signal can remove every temporary file with unlink alone. Every
// change to whether a slot holds a file (made, renamed, removed) happens
// with the fatal signals held off, so the handler never sees one half done.
#include "outfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "streambuf.h"

namespace {

constexpr int MAX_PENDING = 8;            // outputs written and not yet committed
constexpr int MAX_LINK_HOPS = 40;         // as the system's own limit for a path
constexpr mode_t NEW_FILE_MODE = 0666;    // less the umask, as fopen creates a file
constexpr mode_t PERMISSION_BITS = 07777;
constexpr char TEMP_SUFFIX[] = ".XXXXXX";  // mkstemp's pattern
// "." + the target's name + TEMP_SUFFIX must fit in one file name: a
// longer name is cut to this length in the temporary file's name.
constexpr size_t MAX_TEMP_BASE = NAME_MAX - 1 - (sizeof TEMP_SUFFIX - 1);

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

struct pending_output {
    // Set once the temporary file exists, cleared once it has been renamed
    // or removed: the signal handler removes the file of each slot set.
    volatile std::sig_atomic_t made;
    char temp[PATH_MAX];    // the temporary file
    char target[PATH_MAX];  // the file it replaces, symbolic links followed
    std::FILE *stream;      // null once closed
    bool failed;            // the close found a failed write
};

pending_output pending[MAX_PENDING];

sigset_t hold_fatal_signals()
{
    sigset_t fatal, before;
    sigemptyset(&fatal);
    for (int sig : fatal_signals)
        sigaddset(&fatal, sig);
    sigprocmask(SIG_BLOCK, &fatal, &before);
    return before;
}

void release_fatal_signals(const sigset_t &before)
{
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Removes the slot's temporary file and frees the slot. Its stream, if
// still open, is its owner's to close.
void remove_pending(pending_output &p)
{
    const int saved = errno;
    const sigset_t before = hold_fatal_signals();
    unlink(p.temp);
    p.made = 0;
    release_fatal_signals(before);
    p.stream = nullptr;
    errno = saved;
}

void remove_pending_and_end(int sig)
{
    for (const pending_output &p : pending)
        if (p.made)
            unlink(p.temp);
    // The default action is back (SA_RESETHAND); the signal is held until
    // the handler returns, and then ends the process as it would have.
    raise(sig);
}

// Follows `path` through symbolic links to the file that writing it
// reaches, also past a dangling last link: that is where the file is to be
// created. False, errno set, for a loop of links or a name too long.
bool resolve_links(const char *path, char (&out)[PATH_MAX])
{
    if (std::strlen(path) >= sizeof out) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(out, path);
    for (int hops = 0;; hops++) {
        char link[PATH_MAX];
        const ssize_t n = readlink(out, link, sizeof link);
        if (n < 0)
            return errno == EINVAL || errno == ENOENT;  // no link: the file itself
        if (hops == MAX_LINK_HOPS) {
            errno = ELOOP;
            return false;
        }
        // A relative link is taken from the directory that holds it.
        size_t dir = 0;
        if (link[0] != '/') {
            const char *slash = std::strrchr(out, '/');
            dir = slash ? static_cast<size_t>(slash - out) + 1 : 0;
        }
        if (static_cast<size_t>(n) >= sizeof link || dir + static_cast<size_t>(n) >= sizeof out) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(out + dir, link, static_cast<size_t>(n));
        out[dir + static_cast<size_t>(n)] = '\0';
    }
}

// The mkstemp pattern beside `target`: ".<name>.XXXXXX" in its directory.
bool temp_pattern(const char *target, char (&out)[PATH_MAX])
{
    const char *slash = std::strrchr(target, '/');
    const int dir = slash ? static_cast<int>(slash - target) + 1 : 0;
    const char *name = target + dir;
    const size_t length = std::strlen(name);
    if (length == 0) {  // "dir/": no file to write
        errno = EISDIR;
        return false;
    }
    const int kept = static_cast<int>(length < MAX_TEMP_BASE ? length : MAX_TEMP_BASE);
    const int n =
        std::snprintf(out, sizeof out, "%.*s.%.*s%s", dir, target, kept, name, TEMP_SUFFIX);
    if (n < 0 || static_cast<size_t>(n) >= sizeof out) {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

mode_t current_umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

std::FILE *output_open(const char *target)
{
    struct stat old;
    const bool exists = stat(target, &old) == 0;
    if (!exists && errno != ENOENT)
        return nullptr;
    if (exists && !S_ISREG(old.st_mode)) {
        std::FILE *in_place = std::fopen(target, "w+b");
        stream_buffer(in_place, stream_kind::output);
        return in_place;
    }
    // A file the user may not write stays refused, as fopen would refuse
    // it, although renaming over it would succeed.
    if (exists && access(target, W_OK) != 0)
        return nullptr;

    pending_output *p = nullptr;
    for (pending_output &slot : pending)
        if (!slot.made && !p)
            p = &slot;
    if (!p) {
        errno = EMFILE;
        return nullptr;
    }
    if (!resolve_links(target, p->target) || !temp_pattern(p->target, p->temp))
        return nullptr;
    const sigset_t before = hold_fatal_signals();
    const int fd = mkstemp(p->temp);
    const int made_errno = errno;
    if (fd >= 0)
        p->made = 1;
    release_fatal_signals(before);
    if (fd < 0) {
        errno = made_errno;
        return nullptr;
    }
    p->failed = false;

    // The replacement keeps the old file's owner where the system allows
    // it (a run as root), and its permissions; a new file gets the
    // permissions fopen would have given it.
    if (exists && (old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed: the file becomes the user's, as any new file would.
    }
    const mode_t mode = exists ? old.st_mode & PERMISSION_BITS : NEW_FILE_MODE & ~current_umask();
    std::FILE *stream = fchmod(fd, mode) == 0 ? fdopen(fd, "w+b") : nullptr;
    if (!stream) {
        const int saved = errno;
        close(fd);
        remove_pending(*p);
        errno = saved;
        return nullptr;
    }
    p->stream = stream;
    stream_buffer(stream, stream_kind::output);
    return stream;
}

std::FILE *output_scratch(const char *target)
{
    char path[PATH_MAX];
    if (!temp_pattern(target, path))
        return nullptr;
    // With the fatal signals held off, no handler can end the run between
    // the file's making and its removal, when it would be left behind.
    const sigset_t before = hold_fatal_signals();
    const int fd = mkstemp(path);
    const int made_errno = errno;
    if (fd >= 0)
        unlink(path);
    release_fatal_signals(before);
    if (fd < 0) {
        errno = made_errno;
        return nullptr;
    }
    std::FILE *stream = fdopen(fd, "w+b");
    if (!stream) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    stream_buffer(stream, stream_kind::scratch);
    return stream;
}

int output_close(std::FILE *file)
{
    if (!file) {
        errno = EBADF;
        return -1;
    }
    pending_output *p = nullptr;
    for (pending_output &slot : pending)
        if (slot.made && slot.stream == file)
            p = &slot;
    bool failed = std::ferror(file) != 0;
    failed |= stream_close(file) != 0;
    if (p) {
        p->stream = nullptr;
        p->failed = failed;
    }
    return failed ? -1 : 0;
}

int output_commit()
{
    int result = 0;
    for (pending_output &p : pending) {
        if (!p.made)
            continue;
        bool renamed = false;
        if (!p.stream && !p.failed) {
            const sigset_t before = hold_fatal_signals();
            renamed = std::rename(p.temp, p.target) == 0;
            if (renamed)
                p.made = 0;
            release_fatal_signals(before);
        }
        if (!renamed) {
            remove_pending(p);
            result = -1;
        }
    }
    return result;
}

void output_discard()
{
    for (pending_output &p : pending)
        if (p.made)
            remove_pending(p);
}

void output_protect()
{
    struct sigaction action = {};
    action.sa_handler = remove_pending_and_end;
    sigemptyset(&action.sa_mask);
    for (int sig : fatal_signals)
        sigaddset(&action.sa_mask, sig);  // one handler at a time
    action.sa_flags = SA_RESETHAND;
    for (int sig : fatal_signals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
            old.sa_handler == SIG_DFL)
            sigaction(sig, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

bool output_is_input(const char *target, const char *input)
{
    struct stat out, in;
    return stat(target, &out) == 0 && stat(input, &in) == 0 && out.st_dev == in.st_dev &&
           out.st_ino == in.st_ino;
}
