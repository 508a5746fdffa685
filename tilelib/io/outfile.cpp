// Outputs written beside their targets and renamed into place.
//
// Each pending output has a slot: the folder that holds its target (a
// descriptor), the temporary file's name in it, the target's name in it
// and the stream. The slots live in the module's one registry, in static
// storage, and the names are in them before the temporary file exists, so
// that the handler of a fatal signal can remove every temporary file with
// unlinkat alone. Every change to whether a slot holds a file (made,
// renamed, removed) happens with the fatal signals held off, so the
// handler never sees one half done.
//
// The folder is reached by following the target's path a name at a time,
// each symbolic link read and judged before it is followed; the target's
// status is then taken, the temporary file made and the rename done in
// that folder's descriptor. A link swapped in after the path was followed
// can turn nothing elsewhere: the rename replaces the name in that folder,
// link or file, and the owner and permissions given are those of the file
// that was there.
//
// An output held back for a descriptor has a slot with no folder: its
// scratch file has no name from the start, and the handler has nothing to
// remove for it. Once output_commit has begun to put outputs in place, the
// fatal signals stay held, so that no signal ends by its default a run
// whose output is already in place.
#include "outfile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"
#include "printable.h"
#include "streambuf.h"

namespace {

constexpr int MAX_PENDING = 8;            // outputs written and not yet committed
constexpr int MAX_LINK_HOPS = 40;         // as the system's own limit for a path
constexpr mode_t NEW_FILE_MODE = 0666;    // less the umask, as fopen creates a file
// What a replacement keeps of the old file's mode: what its owner may set
// on a file of their own, less setuid and setgid, which a replacement
// must not hand to a program it did not check (nor, made by root, to a
// file someone else owns).
constexpr mode_t KEPT_MODE_BITS = 01777;
constexpr char TEMP_SUFFIX[] = ".XXXXXX";  // mkstemp's pattern
constexpr int TEMP_RANDOM = 6;              // its random characters
// "." + the target's name + TEMP_SUFFIX must fit in one file name: a
// longer name is cut to this length in the temporary file's name.
constexpr size_t MAX_TEMP_BASE = NAME_MAX - 1 - (sizeof TEMP_SUFFIX - 1);
// Names tried for a temporary file before giving up, each made with
// O_EXCL: a clash only costs another try.
constexpr int TEMP_TRIES = 100;
// Bytes sent at a time from a scratch file to its descriptor, and
// compared at a time between an output and the file it would replace.
constexpr size_t SEND_BLOCK = 64 * 1024;
constexpr size_t COMPARE_BLOCK = 64 * 1024;

// A folder opened only to be named in the *at calls: searching it is all
// they need, and a folder the user may search but not list still opens.
#ifdef O_PATH
constexpr int FOLDER_OPEN = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_OPEN = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

constexpr int fatal_signals[] = {SIGINT, SIGTERM, SIGHUP};

struct pending_output {
    // Set once the temporary file exists, cleared once it has been renamed
    // or removed: the signal handler removes the file of each slot set
    // that has a folder.
    volatile std::sig_atomic_t made;
    int folder;                 // holds the target; -1 for an output held back
    char temp[NAME_MAX + 1];    // the temporary file, in folder
    char target[NAME_MAX + 1];  // the file it replaces, in folder
    // An output held back: the scratch file it waits in, unnamed, and the
    // descriptor it goes to at the commit, closed then when it was opened
    // here (a FIFO, a terminal) rather than given.
    int held;
    int destination;
    bool own_destination;
    std::FILE *stream;      // null once closed
    bool failed;            // the close found a failed write
    // The regular file the output replaces, as output_open found it: only
    // that file, still under the target's name, is compared at the commit.
    bool replaces;
    dev_t old_device;
    ino_t old_inode;
};

// All that the module keeps for a run, in the one object of the process
// that the handler of a fatal signal must reach: the pending outputs, and
// what goes with them.
struct output_registry {
    pending_output pending[MAX_PENDING] = {};

    // The last output_open refused a link in a shared folder.
    bool refused_link = false;

    // The fatal signals held by output_commit until exit, and the mask before.
    bool held_since_commit = false;
    sigset_t mask_before_commit = {};

    // The buffers of the outputs' streams (an output, or a descriptor's
    // output held back, written at a time) and of the scratch files (up
    // to three at once: a page's sheet, its tiles' markup, the strips).
    stream_buffers<1> output_buffers;
    stream_buffers<3> scratch_buffers;
};

output_registry registry;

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

void close_keeping_errno(int fd)
{
    const int saved = errno;
    close(fd);
    errno = saved;
}

// Removes the slot's temporary file and frees the slot. Its stream, if
// still open, is its owner's to close.
void remove_pending(pending_output &p)
{
    const int saved = errno;
    const sigset_t before = hold_fatal_signals();
    unlinkat(p.folder, p.temp, 0);
    p.made = 0;
    release_fatal_signals(before);
    close(p.folder);
    p.folder = -1;
    p.stream = nullptr;
    errno = saved;
}

// Frees the slot of an output held back, its scratch file with it.
void release_held(pending_output &p)
{
    const int saved = errno;
    close(p.held);
    if (p.own_destination)
        close(p.destination);
    p.held = p.destination = -1;
    const sigset_t before = hold_fatal_signals();
    p.made = 0;
    release_fatal_signals(before);
    p.stream = nullptr;
    errno = saved;
}

void remove_pending_and_end(int sig)
{
    for (const pending_output &p : registry.pending)
        if (p.made && p.folder >= 0)
            unlinkat(p.folder, p.temp, 0);
    // The default action is back (SA_RESETHAND); the signal is held until
    // the handler returns, and then ends the process as it would have.
    raise(sig);
}

pending_output *free_slot()
{
    for (pending_output &slot : registry.pending)
        if (!slot.made)
            return &slot;
    errno = EMFILE;
    return nullptr;
}

// A descriptor's number as the system's folders of descriptors name it:
// decimal digits, no leading zero; -1 for anything else.
int descriptor_number(const char *text)
{
    if (*text == '\0' || (*text == '0' && text[1] != '\0'))
        return -1;
    long n = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9')
            return -1;
        n = n * 10 + (*text - '0');
        if (n > INT_MAX)
            return -1;
    }
    return static_cast<int>(n);
}

// The descriptor that `path` names as the system's names for the
// descriptors a process was given, or -1.
int named_descriptor(const char *path)
{
    static const struct {
        const char *name;
        int descriptor;
    } standard[] = {{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto &s : standard)
        if (std::strcmp(path, s.name) == 0)
            return s.descriptor;
    for (const char *folder : {"/dev/fd/", "/proc/self/fd/"})
        if (std::strncmp(path, folder, std::strlen(folder)) == 0)
            return descriptor_number(path + std::strlen(folder));
    return -1;
}

// True when `folder` is this process's own folder of descriptors, whose
// links lead to what each descriptor has open, which may be no file of
// any name (a pipe, a file deleted): what one names is written through the
// descriptor, never through the text of its link. Each is opened while
// `folder` is, so that the two are the same folder's entry if either is.
bool is_own_descriptor_folder(int folder)
{
    struct stat f;
    if (fstat(folder, &f) != 0)
        return false;
    for (const char *own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        const int fd = open(own, FOLDER_OPEN);
        if (fd < 0)
            continue;
        struct stat o;
        const bool same = fstat(fd, &o) == 0 && o.st_dev == f.st_dev && o.st_ino == f.st_ino;
        close(fd);
        if (same)
            return true;
    }
    return false;
}

enum class found { target, failed, refused };

// Where a target is: the folder that holds it and its name there, with
// its status (links not followed) when it exists; or the descriptor that
// it names.
struct target_place {
    int folder = -1;
    std::string name;
    bool exists = false;
    struct stat status = {};
    int descriptor = -1;
};

// Closes the folder the search had reached and ends it with `error`.
found fail_closing(int folder, int error)
{
    close(folder);
    errno = error;
    return found::failed;
}

// Takes the symbolic link `name` in `folder`, whose owner is `owner`: either
// the search ends there (a descriptor of this process's own, a link refused,
// a failure), or `rest` becomes the link's text and what came `after` it, and
// `folder` the folder that text is taken from.
std::optional<found> follow_link(int &folder, const std::string &name, uid_t owner, bool last,
                                 const std::string &after, std::string &rest, target_place &place)
{
    if (is_own_descriptor_folder(folder)) {
        place.descriptor = last ? descriptor_number(name.c_str()) : -1;
        if (place.descriptor < 0)
            return fail_closing(folder, last ? ENOENT : ENOTDIR);
        close(folder);
        return found::target;
    }
    struct stat f;
    if (fstat(folder, &f) != 0)
        return fail_closing(folder, errno);
    const bool shared = (f.st_mode & S_ISVTX) && (f.st_mode & S_IWOTH);
    if (shared && owner != geteuid() && owner != f.st_uid) {
        close(folder);
        errno = EACCES;
        return found::refused;
    }
    char text[PATH_MAX];
    const ssize_t n = readlinkat(folder, name.c_str(), text, sizeof text);
    if (n < 0)
        return fail_closing(folder, errno);
    if (static_cast<size_t>(n) >= sizeof text || static_cast<size_t>(n) + after.size() >= PATH_MAX)
        return fail_closing(folder, ENAMETOOLONG);
    // A relative link is taken from the folder that holds it.
    if (text[0] == '/') {
        const int root = open("/", FOLDER_OPEN);
        if (root < 0)
            return fail_closing(folder, errno);
        close(folder);
        folder = root;
    }
    rest = std::string(text, static_cast<size_t>(n)) + after;
    return std::nullopt;
}

// Walks `rest` a name at a time from `folder`, which it owns: see find_target.
found walk_to_target(int folder, std::string rest, target_place &place)
{
    for (int links = 0;;) {
        const size_t start = rest.find_first_not_of('/');
        if (start == std::string::npos)  // "dir/", "/": no file to write
            return fail_closing(folder, EISDIR);
        const size_t end = rest.find('/', start);
        const std::string name = rest.substr(start, end - start);
        const std::string after = end == std::string::npos ? "" : rest.substr(end);
        const bool last = after.find_first_not_of('/') == std::string::npos;
        if (last && !after.empty())
            return fail_closing(folder, EISDIR);
        if (name.size() > NAME_MAX)
            return fail_closing(folder, ENAMETOOLONG);
        struct stat st;
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !last)
                return fail_closing(folder, errno);
            place.folder = folder;
            place.name = name;
            place.exists = false;
            return found::target;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > MAX_LINK_HOPS)
                return fail_closing(folder, ELOOP);
            if (const std::optional<found> ended = follow_link(folder, name, st.st_uid, last, after, rest, place))
                return *ended;
            continue;
        }
        if (last) {
            place.folder = folder;
            place.name = name;
            place.exists = true;
            place.status = st;
            return found::target;
        }
        if (!S_ISDIR(st.st_mode))
            return fail_closing(folder, ENOTDIR);
        const int next = openat(folder, name.c_str(), FOLDER_OPEN | O_NOFOLLOW);
        if (next < 0) {
            // Made a link since its status was taken: it is looked at again.
            if ((errno == ENOTDIR || errno == ELOOP) && ++links <= MAX_LINK_HOPS)
                continue;
            return fail_closing(folder, errno);
        }
        close(folder);
        folder = next;
        rest = after;
    }
}

// Follows `given` a name at a time to the folder that holds what writing
// it reaches, through every symbolic link, also past a dangling last link:
// that is where the file is to be created. A link in a sticky folder that
// everyone may write is followed only when it is the user's or the
// folder's owner's. On failure errno is set and no folder is left open.
found find_target(const char *given, target_place &place)
{
    place.descriptor = named_descriptor(given);
    if (place.descriptor >= 0)
        return found::target;
    if (*given == '\0') {
        errno = ENOENT;
        return found::failed;
    }
    const int folder = open(given[0] == '/' ? "/" : ".", FOLDER_OPEN);
    if (folder < 0)
        return found::failed;
    return walk_to_target(folder, given, place);
}

// Six characters for a temporary file's name, of mkstemp's alphabet. They
// need only make a clash unlikely: the file is made with O_EXCL, and a
// clash tried again with the next `attempt`, which changes the name even
// within the clock's tick.
void random_characters(char *out, int attempt)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = (0x9e3779b97f4a7c15u * static_cast<std::uint64_t>(attempt + 1)) ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_sec);
    // splitmix64's mixing
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    x ^= x >> 31;
    for (int i = 0; i < TEMP_RANDOM; i++, x /= sizeof alphabet - 1)
        out[i] = alphabet[x % (sizeof alphabet - 1)];
}

// Makes the slot's temporary file ".<target>.XXXXXX" in its folder, owner
// alone allowed in: the descriptor, or -1 with errno set.
int make_temp(pending_output &p)
{
    const size_t length = std::strlen(p.target);
    const int kept = static_cast<int>(length < MAX_TEMP_BASE ? length : MAX_TEMP_BASE);
    for (int tries = 0; tries < TEMP_TRIES; tries++) {
        char random[TEMP_RANDOM + 1] = {};
        random_characters(random, tries);
        std::snprintf(p.temp, sizeof p.temp, ".%.*s.%s", kept, p.target, random);
        const sigset_t before = hold_fatal_signals();
        const int fd = openat(p.folder, p.temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int made_errno = errno;
        if (fd >= 0)
            p.made = 1;
        release_fatal_signals(before);
        if (fd >= 0 || made_errno != EEXIST) {
            errno = made_errno;
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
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

// A file made from the mkstemp pattern `path` and removed from its folder
// at once, with the fatal signals held off: no handler can end the run
// between its making and its removal, when it would be left behind. The
// descriptor, or -1 with errno set.
int unnamed_scratch(char (&path)[PATH_MAX])
{
    const sigset_t before = hold_fatal_signals();
    const int fd = mkstemp(path);
    const int made_errno = errno;
    if (fd >= 0)
        unlink(path);
    release_fatal_signals(before);
    errno = made_errno;
    return fd;
}

// The scratch file that an output for `target` is held back in: in the
// temporary folder, as the target's own folder (/dev) is seldom the
// user's to write.
int held_scratch(const char *target)
{
    const char *folder = std::getenv("TMPDIR");
    if (!folder || *folder == '\0')
        folder = "/tmp";
    const char *slash = std::strrchr(target, '/');
    const char *name = slash ? slash + 1 : target;
    const size_t length = std::strlen(name);
    const int kept = static_cast<int>(length < MAX_TEMP_BASE ? length : MAX_TEMP_BASE);
    char path[PATH_MAX];
    const int n = std::snprintf(path, sizeof path, "%s/.%.*s%s", folder, kept, name, TEMP_SUFFIX);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return unnamed_scratch(path);
}

// An output held back for `destination` (owned: opened here, to be
// closed once sent), in a scratch file sent at the commit.
std::FILE *hold_back(int destination, bool own, const char *target)
{
    const int flags = fcntl(destination, F_GETFL);
    pending_output *p = flags < 0 ? nullptr : free_slot();
    if (p && (flags & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        p = nullptr;
    }
    const int held = p ? held_scratch(target) : -1;
    // The stream has a descriptor of its own: closing it leaves the
    // scratch file open for the commit.
    const int stream_fd = held >= 0 ? fcntl(held, F_DUPFD_CLOEXEC, 0) : -1;
    std::FILE *stream = stream_fd >= 0 ? fdopen(stream_fd, "w+b") : nullptr;
    if (!stream) {
        if (stream_fd >= 0)
            close_keeping_errno(stream_fd);
        if (held >= 0)
            close_keeping_errno(held);
        if (own)
            close_keeping_errno(destination);
        return nullptr;
    }
    p->folder = -1;
    p->held = held;
    p->destination = destination;
    p->own_destination = own;
    p->stream = stream;
    p->failed = false;
    p->replaces = false;
    const sigset_t before = hold_fatal_signals();
    p->made = 1;
    release_fatal_signals(before);
    registry.output_buffers.lend(stream);
    return stream;
}

// Writes all of `bytes` to `fd`, waiting where it was left non-blocking.
bool write_all(int fd, const char *bytes, size_t n)
{
    while (n > 0) {
        const ssize_t put = write(fd, bytes, n);
        if (put < 0 && errno == EAGAIN) {
            pollfd ready = {fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Sends the scratch file of an output held back to its descriptor.
bool send_held(const pending_output &p)
{
    std::vector<char> block(SEND_BLOCK);
    for (off_t at = 0;;) {
        const ssize_t got = pread(p.held, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!write_all(p.destination, block.data(), static_cast<size_t>(got)))
            return false;
        at += got;
    }
}

// Reads up to `n` bytes at `fd`'s offset, fewer only at its end; -1 on
// an error.
ssize_t read_block(int fd, char *bytes, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, bytes + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// True when the slot's temporary file holds exactly the bytes of the file
// it replaces, still the one output_open found there. Streamed a block at
// a time, stopping at the first difference; the sizes are compared first,
// so a changed length costs no read. Anything that cannot be read is
// taken for a change: the output then replaces the file as always.
bool same_as_replaced(const pending_output &p)
{
    if (!p.replaces)
        return false;
    // O_NONBLOCK: a FIFO put there since must not hold the run; it is no
    // regular file and is not compared.
    const int old = openat(p.folder, p.target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (old < 0)
        return false;
    const int fresh = openat(p.folder, p.temp, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat o, f;
    bool same = fresh >= 0 && fstat(old, &o) == 0 && fstat(fresh, &f) == 0 && S_ISREG(o.st_mode) &&
                o.st_dev == p.old_device && o.st_ino == p.old_inode && o.st_size == f.st_size;
    if (same) {
        std::vector<char> a(COMPARE_BLOCK), b(COMPARE_BLOCK);
        for (;;) {
            const ssize_t got = read_block(fresh, a.data(), a.size());
            const ssize_t had = got < 0 ? -1 : read_block(old, b.data(), b.size());
            if (got < 0 || got != had || std::memcmp(a.data(), b.data(), static_cast<size_t>(got)) != 0) {
                same = false;
                break;
            }
            if (got == 0)
                break;
        }
    }
    if (fresh >= 0)
        close_keeping_errno(fresh);
    close_keeping_errno(old);
    return same;
}

mode_t current_umask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A new temporary file that is to replace the target at `place`, whose
// folder the slot takes over.
std::FILE *replacement(target_place &place)
{
    // A file the user may not write stays refused, as fopen would refuse
    // it, although renaming over it would succeed.
    pending_output *p = nullptr;
    if (!place.exists || faccessat(place.folder, place.name.c_str(), W_OK, 0) == 0)
        p = free_slot();
    if (!p) {
        close_keeping_errno(place.folder);
        return nullptr;
    }
    std::strcpy(p->target, place.name.c_str());  // at most NAME_MAX: checked
    p->folder = place.folder;
    p->held = p->destination = -1;
    p->own_destination = false;
    p->failed = false;
    p->replaces = place.exists;
    p->old_device = place.status.st_dev;
    p->old_inode = place.status.st_ino;
    const int fd = make_temp(*p);
    if (fd < 0) {
        close_keeping_errno(p->folder);
        p->folder = -1;
        return nullptr;
    }

    // The replacement keeps the old file's owner where the system allows
    // it (a run as root), and its permissions; a new file gets the
    // permissions fopen would have given it.
    const struct stat &old = place.status;
    if (place.exists && (old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed: the file becomes the user's, as any new file would.
    }
    const mode_t mode = place.exists ? old.st_mode & KEPT_MODE_BITS : NEW_FILE_MODE & ~current_umask();
    std::FILE *stream = fchmod(fd, mode) == 0 ? fdopen(fd, "w+b") : nullptr;
    if (!stream) {
        close_keeping_errno(fd);
        remove_pending(*p);
        return nullptr;
    }
    p->stream = stream;
    registry.output_buffers.lend(stream);
    return stream;
}

// A target that exists and is no regular file (a FIFO, a terminal, a
// device), opened write-only: a reader that goes away is EPIPE, which a
// descriptor that could also read its own pipe would never see. Null with
// `retry` set when a regular file took its place meanwhile.
std::FILE *open_in_place(target_place &place, const char *target, bool &retry)
{
    const int fd = openat(place.folder, place.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    close_keeping_errno(place.folder);
    if (fd < 0) {
        retry = errno == ELOOP;  // a link now
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
        retry = true;
        close_keeping_errno(fd);
        return nullptr;
    }
    if (lseek(fd, 0, SEEK_CUR) < 0)
        return hold_back(fd, true, target);
    std::FILE *in_place = fdopen(fd, "wb");
    if (!in_place) {
        close_keeping_errno(fd);
        return nullptr;
    }
    registry.output_buffers.lend(in_place);
    return in_place;
}

}  // namespace

std::FILE *output_open(const char *target)
{
    if (registry.held_since_commit) {
        registry.held_since_commit = false;
        release_fatal_signals(registry.mask_before_commit);
    }
    registry.refused_link = false;
    for (int tries = 0;; tries++) {
        target_place place;
        const found where = find_target(target, place);
        if (where == found::refused)
            registry.refused_link = true;
        if (where != found::target)
            return nullptr;
        if (place.descriptor >= 0)
            return hold_back(place.descriptor, false, target);
        if (!place.exists || S_ISREG(place.status.st_mode))
            return replacement(place);
        bool retry = false;
        std::FILE *stream = open_in_place(place, target, retry);
        if (stream || !retry || tries == MAX_LINK_HOPS)
            return stream;
    }
}

status output_refusal(const char *target)
{
    if (!registry.refused_link)
        return status();
    registry.refused_link = false;
    return status::failure(MSG_IS_A_SYMBOLIC_LINK_IN_A_SHARED, printable(target).c_str());
}

std::FILE *output_scratch(const char *target)
{
    char path[PATH_MAX];
    if (!temp_pattern(target, path))
        return nullptr;
    const int fd = unnamed_scratch(path);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = fdopen(fd, "w+b");
    if (!stream)
        close_keeping_errno(fd);
    registry.scratch_buffers.lend(stream);
    return stream;
}

int output_close(std::FILE *file)
{
    if (!file) {
        errno = EBADF;
        return -1;
    }
    pending_output *p = nullptr;
    for (pending_output &slot : registry.pending)
        if (slot.made && slot.stream == file)
            p = &slot;
    bool failed = std::ferror(file) != 0;
    if (!registry.output_buffers.release(file))
        registry.scratch_buffers.release(file);
    failed |= std::fclose(file) != 0;
    if (p) {
        p->stream = nullptr;
        p->failed = failed;
    }
    return failed ? -1 : 0;
}

int output_commit(unchanged_output unchanged)
{
    int result = 0;
    // Outputs held back go first, with the signals as they were: a reader
    // may keep a send waiting as long as it likes, and ^C must still end
    // the run meanwhile.
    for (pending_output &p : registry.pending) {
        if (!p.made || p.folder >= 0)
            continue;
        if (p.stream || p.failed || !send_held(p))
            result = -1;
        release_held(p);
    }
    if (!registry.held_since_commit) {
        registry.mask_before_commit = hold_fatal_signals();
        registry.held_since_commit = true;
    }
    for (pending_output &p : registry.pending) {
        if (!p.made)
            continue;
        // An output the same as its file is left there untouched: no
        // rename, so no flush of the new file and no new time.
        if (unchanged == unchanged_output::keep && !p.stream && !p.failed && same_as_replaced(p)) {
            remove_pending(p);
            continue;
        }
        if (!p.stream && !p.failed && renameat(p.folder, p.temp, p.folder, p.target) == 0) {
            p.made = 0;
            close(p.folder);
            p.folder = -1;
        } else {
            remove_pending(p);
            result = -1;
        }
    }
    return result;
}

void output_discard()
{
    for (pending_output &p : registry.pending) {
        if (!p.made)
            continue;
        if (p.folder >= 0)
            remove_pending(p);
        else
            release_held(p);
    }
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
    struct sigaction old_pipe;
    if (sigaction(SIGPIPE, nullptr, &old_pipe) == 0 && !(old_pipe.sa_flags & SA_SIGINFO) &&
        old_pipe.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
}

bool output_is_input(const char *target, const char *input)
{
    struct stat out, in;
    return stat(target, &out) == 0 && stat(input, &in) == 0 && out.st_dev == in.st_dev &&
           out.st_ino == in.st_ino;
}
