#include "streambuf.h"

namespace {

// The buffers of the free calls, whose callers open their streams without
// owning buffers for them. A page being painted has three scratch files
// open at once (its sheet's PNG, its tiles' markup, the sheet's strips).
struct run_buffers {
    stream_buffers<1> input;
    stream_buffers<1> output;
    stream_buffers<3> scratch;
};

run_buffers shared_buffers;

}  // namespace

void stream_buffer(std::FILE *file, stream_kind kind)
{
    switch (kind) {
    case stream_kind::input:
        shared_buffers.input.lend(file);
        break;
    case stream_kind::output:
        shared_buffers.output.lend(file);
        break;
    case stream_kind::scratch:
        shared_buffers.scratch.lend(file);
        break;
    }
}

int stream_close(std::FILE *file)
{
    if (!shared_buffers.input.release(file) && !shared_buffers.output.release(file))
        shared_buffers.scratch.release(file);
    return std::fclose(file);
}
