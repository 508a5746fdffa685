// The options every tool answers the same way: `--help` and `--version`,
// each given alone. Alone, because any other argument list is file names,
// and `sheetpaint --help a.txt` paints a sheet called "--help" as it always has.
#pragma once

// When the command line is exactly `program --help` or `program --version`,
// prints `help` or "NAME VERSION" on standard output and gives the exit
// status: 0, or 1 when standard output could not be written (a message on
// standard error). -1 for any other command line: the tool runs as usual.
int standard_option(int argc, char **argv, const char *name, const char *help);

// Whether the file name `name` ends in `extension` (lower case, with its
// dot), in any case: the tools tell what a file is to be by its name.
bool has_extension(const char *name, const char *extension);
