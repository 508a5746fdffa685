#include "streambuf.h"

namespace {

constexpr int KINDS = 3;

// The stream each buffer is lent to, or null; a stream never closed
// through stream_close keeps its buffer, and later ones go without.
std::FILE *holder[KINDS] = {};
alignas(64) char buffers[KINDS][STREAM_BUFFER];

}  // namespace

void stream_buffer(std::FILE *file, stream_kind kind)
{
    const int k = static_cast<int>(kind);
    if (!file || holder[k])
        return;
    if (std::setvbuf(file, buffers[k], _IOFBF, STREAM_BUFFER) == 0)
        holder[k] = file;
}

int stream_close(std::FILE *file)
{
    for (std::FILE *&h : holder)
        if (h == file)
            h = nullptr;
    return std::fclose(file);
}
