// Buffers of our own for the streams of a run. glibc takes the size asked
// of setvbuf only with a buffer given along: without one it keeps a buffer
// of the file's block size, 4 KiB, so a sheet of 13 MB of text went out in
// thousands of small writes. Whoever opens the streams owns their buffers
// (a stream_buffers): the sheet cutter those of its sheet, the pending
// outputs' registry those of the outputs, whose pages, in static storage,
// cost nothing until a run's bytes reach them.
#pragma once

#include <cstdio>

// Whether the first read of `file`, just opened, fails: a folder opens as
// a stream, but does not read. A byte read is put back.
inline bool first_read_fails(std::FILE *file)
{
    const int first = std::getc(file);
    if (first == EOF)
        return std::ferror(file) != 0;
    std::ungetc(first, file);
    return false;
}

// Bytes of each buffer: a 13 MB output in some 200 writes.
constexpr std::size_t STREAM_BUFFER = 64 * 1024;

// Buffers for up to `Slots` streams open at once, each lent as its stream
// opens and freed as it closes. It must outlive every stream it lent to:
// stdio writes into the buffer until the stream's fclose, also one done at
// exit. A stream never closed through it keeps its buffer, and later ones
// go without when none is left.
template <int Slots>
class stream_buffers {
public:
    static_assert(Slots > 0, "a buffer at least");

    // The buffers are not cleared: stdio writes before it reads them, and
    // an owner made for each sheet would otherwise clear them every time.
    stream_buffers() : holder_{} {}

    // Gives `file`, just opened and not yet read or written, a buffer,
    // unless other streams hold them all: those keep theirs, and `file`
    // the library's own.
    void lend(std::FILE *file)
    {
        if (!file)
            return;
        for (int slot = 0; slot < Slots; slot++)
            if (!holder_[slot]) {
                if (std::setvbuf(file, buffers_[slot], _IOFBF, STREAM_BUFFER) == 0)
                    holder_[slot] = file;
                return;
            }
    }

    // Whether `file` has one of these buffers; frees it for the next
    // stream. The caller closes `file` at once.
    bool release(std::FILE *file)
    {
        bool held = false;
        for (std::FILE *&h : holder_)
            if (h == file) {
                h = nullptr;
                held = true;
            }
        return held;
    }

    // Closes `file` as std::fclose does and frees its buffer.
    int close(std::FILE *file)
    {
        release(file);
        return std::fclose(file);
    }

private:
    std::FILE *holder_[Slots];
    alignas(64) char buffers_[Slots][STREAM_BUFFER];
};
