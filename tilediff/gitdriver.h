// tilediff under git, beyond the listing: git runs the diff driver's
// program also for `git difftool`, which must get the difftool it asked
// for; a side that does not read as tile text must not kill `git diff`; and
// the difftool's page goes to a folder of its own and is opened.
#pragma once

#include <cstdio>
#include <string>

#include "status.h"
#include "tilefile.h"

// Whether git runs the driver on behalf of `git difftool` (which sets
// GIT_EXTERNAL_DIFF to its helper for the `git diff` it starts): the driver
// then hands its arguments on to that helper.
bool run_by_difftool();

// Runs `git difftool--helper` with git's seven or nine arguments in place of
// this program; returns only when it could not be started.
void hand_over_to_difftool(char **argv);

// How reading both sides for git came out.
enum class git_sides {
    tiles,      // both read as tile text
    text_diff,  // one did not: its text diff was shown instead
    trouble,    // writing the text diff failed
};

struct git_reading {
    git_sides sides;
    status trouble;  // for git_sides::trouble, the message
};

// Reads the two sides that git gives (`old_name`, `new_name`, its path
// `path` and new path `new_path`). Where one does not read as tile text,
// writes on `out` (standard output) "PATH does not read as tile text:
// showing the text diff", the reader's first message and the unified diff
// of the two files under git's a/ and b/ names. The reader's other
// messages of a side that reads go to `warnings` as they come.
git_reading read_for_git(const char *path, const char *new_path, const char *old_name, const char *new_name,
                         tile_file &old_file, tile_file &new_file, std::FILE *out, diagnostics &warnings);

// The page of a difftool run for git's path `path`: "NAME.html" (NAME the
// part after the last "/") in a new folder under $TMPDIR, or /tmp; "" when
// the folder cannot be made.
std::string difftool_page(const char *path);

// Opens a page written with xdg-open, where that is installed and a
// display is set; false when it was not opened.
bool open_page(const std::string &page);
