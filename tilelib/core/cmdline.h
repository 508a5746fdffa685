// The command line as every tool reads it: `--help` and `--version`, each
// given alone, and the tool's own options, one-letter or a long word,
// parsed as getopt parses them but as a value, with no state left behind.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pixel.h"
#include "status.h"

// When the command line is exactly `program --help` or `program --version`:
// true, with `answer` what the tool prints on standard output, `help` or
// "NAME VERSION\n". False for any other command line: the tool runs as
// usual.
bool standard_answer(int argc, char *const *argv, const char *name, const char *help, std::string &answer);

// Flushes `out`, a tool's standard output, once all is written to it: ok,
// or the failure "error writing standard output" (exit status 1) when a
// write failed, so that `sheetcut --help >/dev/full` does not look like
// success.
status standard_output_flushed(std::FILE *out);

// Writes standard_answer's `answer` to `out`, a tool's standard output, and
// flushes it: 0; or, when it could not be written, the message on `err`
// and `trouble`, the tool's exit status for a failure.
int print_answer(std::FILE *out, std::FILE *err, const std::string &answer, int trouble);

// Whether the file name `name` ends in `extension` (lower case, with its
// dot), in any case: the tools tell what a file is to be by its name.
bool has_extension(const char *name, const char *extension);

// One of a tool's options: its letter, and whether it takes a value; or,
// with a word, an option given as "--word" (exactly: no abbreviation, no
// "=value"), which takes no value, and whose letter is 0.
struct option_rule {
    char letter;
    bool takes_value;
    const char *word = nullptr;
};

// An option as given: its letter, and its value (pointing into argv), or
// nullptr for an option that takes none; for a "--word", the rule's word.
struct option_found {
    char letter;
    const char *value;
    const char *word = nullptr;
};

enum class option_error {
    none,
    unknown,        // a letter or a "--word" not in the table
    missing_value,  // an option that takes a value ended the command line
};

// Without an error, the options and where the operands begin; with one,
// where it is.
struct parsed_options {
    std::vector<option_found> options;  // in the order given
    int first_operand = 1;              // index in argv; argc when there are none
    option_error error = option_error::none;
    int error_index = 0;                // the argument at fault
    char error_letter = 0;              // its letter at fault; 0 for a "--word"
};

// Reads the options of argv[1] on, as POSIX getopt does: they stand before
// the operands, and the first argument that is not one ends them, as does
// "--", which is dropped; "-" alone is an operand. A long option stands in
// an argument of its own, among the others in any order. Letters that take no
// value may share an argument ("-ab"); one that takes a value takes the
// rest of its argument ("-w8") or else the next argument whatever it is
// ("-w 8", "-w -4"). Stops at the first error.
parsed_options parse_options(int argc, char *const *argv, const std::vector<option_rule> &table);

// Reads the value of a colour option, "R,G,B": three whole numbers from 0
// to 255, decimal digits and nothing else, between two commas. False for
// anything other, `colour` then untouched.
bool parse_colour(const char *text, pixel &colour);
