// Outputs that replace their target whole or not at all. Each output of
// every tool is written to a temporary file beside its target and renamed
// over it once the run has succeeded, so that a failed or interrupted run
// leaves every file as it was. A temporary file is named
// ".<target's name>.XXXXXX": one left behind by SIGKILL or a power cut is
// recognisable and can be deleted.
//
// A target that is no file to replace goes another way. A descriptor the
// run was given (/dev/stdout, /dev/fd/N, /proc/self/fd/N, or a link that
// leads to one) is written through as it stands: never reopened, truncated
// or replaced, so ">> log" appends. It and every target that cannot seek
// (a FIFO, a terminal) is held back in a scratch file in the temporary
// folder and sent whole at the commit: the writers seek back in what they
// wrote, and a failed run sends nothing. A device that can seek
// (/dev/null, /dev/full) is written in place.
#pragma once

#include <cstdio>

#include "status.h"

// Opens an output for writing ("w+b": the sheet writer seeks back and reads):
// a new temporary file in the folder that holds `target` once its symbolic
// links are followed, with the owner, group and permissions of the file it
// is to replace (never its setuid and setgid bits); or a scratch file held
// back for a descriptor or a target that cannot seek; or a device as it
// stands. A link in a shared folder that someone else put there is not
// followed (output_refusal). Null on failure, errno set.
std::FILE *output_open(const char *target);

// After output_open failed for `target`: a failure, with its message,
// when it refused a symbolic link in a sticky folder that everyone may
// write, owned by neither the user nor the folder's owner (the kernel's
// protected_symlinks rule, whatever the system's setting): such a link may
// have been put there to turn the user's write onto a file of theirs.
// Ok for any other failure, the caller's to report.
status output_refusal(const char *target);

// Opens a scratch file ("w+b") for what an output must hold back until its
// end: made beside `target` as named (its folder, links not followed) with
// the temporary file's pattern, and removed from the folder at once, so that
// nothing is left behind whatever ends the run. Close it with
// output_close. Null on failure, errno set.
std::FILE *output_scratch(const char *target);

// The streams of both are given buffers of the module's own (streambuf.h),
// freed by output_close.

// Closes the stream (fclose, checking ferror first); the output stays pending.
// A scratch file is closed through it too, which frees its buffer.
// 0, or -1 when anything written to it failed.
int output_close(std::FILE *file);

// What output_commit does with a temporary file whose bytes are all those
// of the file it is to replace (--if-changed): rename it over the file as
// any other, or remove it and leave the file untouched, its time kept, so
// that a build sees no new output.
enum class unchanged_output { replace, keep };

// Sends every output held back to its descriptor, then renames every
// pending output over its target; 0, or -1 when a send or a rename failed
// (EPIPE for a reader that went away). An output whose close failed, or
// that is still open, is removed instead and counts as failed: a broken
// file never replaces a good one. With unchanged_output::keep an output
// equal to the regular file that was its target at output_open, and is
// still, is removed instead, and counts as done. The fatal signals stay
// held from then on, so that a run whose outputs are in place ends with
// its own status; the next output_open lets them through again (a tool
// that writes its outputs in turn).
int output_commit(unchanged_output unchanged = unchanged_output::replace);

// Removes every pending output's temporary file and drops every output held
// back, unsent (closing no stream: may run in a fatal end while the stream
// is open). The targets keep their old contents.
void output_discard();

// Installs handlers: SIGINT, SIGTERM, SIGHUP remove the pending temporary files
// (async-signal-safe: unlinkat only, from names stored before the file was
// made) and then end the process by the same signal (default action
// re-raised). SIGXFSZ and SIGPIPE are ignored, so that a write past the
// file-size limit, or to a pipe whose reader has gone, fails as a write
// error with the tool's message instead of a silent death; and a standard
// error whose reader has gone loses the messages without ending the run.
// A signal that is already ignored (nohup) or handled (a fuzzer) is left so.
void output_protect();

// True when `target` exists and is the same file as `input`, however
// either is named (a hard link, a symbolic link): writing the output would
// destroy the input before it has been read.
bool output_is_input(const char *target, const char *input);
