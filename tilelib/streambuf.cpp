#include "streambuf.h"

namespace {

// Buffers of each kind: a page being painted has three scratch files open
// at once (its sheet's PNG, its tiles' markup, the sheet's strips).
constexpr int SLOTS_OF_KIND[] = {1, 1, 3};  // input, output, scratch
constexpr int SLOTS = 5;
static_assert(SLOTS_OF_KIND[0] + SLOTS_OF_KIND[1] + SLOTS_OF_KIND[2] == SLOTS, "a buffer for each slot");

// The stream each buffer is lent to, or null; a stream never closed
// through stream_close keeps its buffer, and later ones of its kind go
// without when none is left.
std::FILE *holder[SLOTS] = {};
alignas(64) char buffers[SLOTS][STREAM_BUFFER];

}  // namespace

void stream_buffer(std::FILE *file, stream_kind kind)
{
    if (!file)
        return;
    const int k = static_cast<int>(kind);
    int first = 0;
    for (int i = 0; i < k; i++)
        first += SLOTS_OF_KIND[i];
    for (int slot = first; slot < first + SLOTS_OF_KIND[k]; slot++)
        if (!holder[slot]) {
            if (std::setvbuf(file, buffers[slot], _IOFBF, STREAM_BUFFER) == 0)
                holder[slot] = file;
            return;
        }
}

int stream_close(std::FILE *file)
{
    for (std::FILE *&h : holder)
        if (h == file)
            h = nullptr;
    return std::fclose(file);
}
