/*
 * Answers the command-line questions that do not depend on a tool's own work: whether a file name
 * ends in a given extension, and whether the sole argument asks for help or the version. Both
 * functions keep no state and can be called in any order.
 */
#include "cmdline.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The project's version, from CMake's project() (see CMakeLists.txt).
#ifndef TILES_VERSION
#error "TILES_VERSION must be defined by the build"
#endif
constexpr const char version[] = TILES_VERSION;

}  // namespace

// Compares the tail of the name, ignoring case on the name's side only, so `extension` must be
// given in lower case. For "MON.TXT" and ".txt" the comparison starts at index 7 - 4 = 3. An empty
// extension matches every name.
bool has_extension(const char *name, const char *extension)
{
    const std::size_t length = std::strlen(name), ext = std::strlen(extension);
    // The lengths are unsigned: without this test, length - ext would wrap round for a short name
    // and index far outside it.
    if (length < ext)
        return false;
    // The cast matters because tolower is undefined for negative values other than EOF, which a
    // plain char above 127 can be.
    for (std::size_t i = 0; i < ext; i++)
        if (std::tolower(static_cast<unsigned char>(name[length - ext + i])) != extension[i])
            return false;
    return true;
}

// Returns -1 when the arguments are not a standard option and the caller should carry on,
// otherwise an exit status: 0 once the text is written, 1 when writing it failed.
int standard_option(int argc, char **argv, const char *name, const char *help)
{
    // The options count only when they stand alone; `--help` beside another argument is left to
    // the caller.
    if (argc != 2)
        return -1;
    if (std::strcmp(argv[1], "--help") == 0)
        std::fputs(help, stdout);
    else if (std::strcmp(argv[1], "--version") == 0)
        std::printf("%s %s\n", name, version);
    else
        return -1;
    // `sheetcut --help >/dev/full` must not look like success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("error writing standard output\n", stderr);
        return 1;
    }
    return 0;
}
