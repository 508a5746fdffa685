// Buffers of our own for the streams of a run. glibc takes the size asked
// of setvbuf only with a buffer given along: without one it keeps a buffer
// of the file's block size, 4 KiB, so a sheet of 13 MB of text went out in
// thousands of small writes. Each kind of stream has its buffers in static
// storage, whose pages cost nothing until a run's bytes reach them.
#pragma once

#include <cstdio>

// The streams a run has open at once: its input (a sheet, a tile text
// file), its output (a text file or a sheet) and the scratch files of a
// sheet or a page (up to three at once), each kind with buffers of its own.
enum class stream_kind { input, output, scratch };

// Bytes of each buffer: a 13 MB output in some 200 writes.
constexpr std::size_t STREAM_BUFFER = 64 * 1024;

// Gives `file`, just opened and not yet read or written, a buffer of its
// kind, unless other streams hold them all: those keep theirs, and `file`
// the library's own.
void stream_buffer(std::FILE *file, stream_kind kind);

// Closes `file` as std::fclose does and frees its buffer for the next.
int stream_close(std::FILE *file);
