// Outputs that replace their target whole or not at all. Each output of
// both tools is written to a temporary file beside its target and renamed
// over it once the run has succeeded, so that a failed or interrupted run
// leaves every file as it was. A temporary file is named
// ".<target's name>.XXXXXX": one left behind by SIGKILL or a power cut is
// recognisable and can be deleted.
#pragma once

#include <cstdio>

// Opens an output for writing ("w+b": the sheet writer seeks back and reads):
// a new temporary file beside `target`, or `target` itself when it exists and is
// not a regular file (/dev/full, /dev/stdout, a FIFO: written in place).
// Null on failure, errno set.
std::FILE *output_open(const char *target);

// Opens a scratch file ("w+b") for what an output must hold back until its
// end: made beside `target` as named (its folder, links not followed) with
// the temporary file's pattern, and removed from the folder at once, so that
// nothing is left behind whatever ends the run. Close it with
// output_close. Null on failure, errno set.
std::FILE *output_scratch(const char *target);

// Both give the stream the buffer of its kind (streambuf.h).

// Closes the stream (fclose, checking ferror first); the output stays pending.
// A scratch file is closed through it too, which frees its buffer.
// 0, or -1 when anything written to it failed.
int output_close(std::FILE *file);

// Renames every pending output over its target; 0, or -1 when a rename failed.
// An output whose close failed, or that is still open, is removed instead
// and counts as failed: a broken file never replaces a good one.
int output_commit();

// Removes every pending output's temporary file (closing none: may run in a
// fatal end while the stream is open). The targets keep their old contents.
void output_discard();

// Installs handlers: SIGINT, SIGTERM, SIGHUP remove the pending temporary files
// (async-signal-safe: unlink only, from paths stored before the file was made)
// and then end the process by the same signal (default action re-raised).
// SIGXFSZ is ignored, so that a write past the file-size limit fails as a
// write error with the tool's message instead of a silent death.
// A signal that is already ignored (nohup) or handled (a fuzzer) is left so.
void output_protect();

// True when `target` exists and is the same file as `input`, however
// either is named (a hard link, a symbolic link): writing the output would
// destroy the input before it has been read.
bool output_is_input(const char *target, const char *input);
