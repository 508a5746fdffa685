#include "spool.h"

#include <cerrno>
#include <cstdlib>

#include "outfile.h"
#include "streambuf.h"

bool tile_spool::open(const char *target)
{
    close();
    if (target) {
        file_ = output_scratch(target);
        beside_ = file_ != nullptr;
        return beside_;
    }
    file_ = std::tmpfile();
    if (!file_)
        return false;
    // Without a buffer of its own the stream writes a 4 KiB block at a
    // time (streambuf.h); without memory for one it goes so all the same.
    buffer_ = static_cast<char *>(std::malloc(STREAM_BUFFER));
    if (buffer_ && std::setvbuf(file_, buffer_, _IOFBF, STREAM_BUFFER) != 0) {
        std::free(buffer_);
        buffer_ = nullptr;
    }
    return true;
}

void tile_spool::close()
{
    if (!file_)
        return;
    const int kept_errno = errno;
    if (beside_)
        output_close(file_);
    else
        std::fclose(file_);
    // After the fclose: stdio writes into the buffer until then.
    std::free(buffer_);
    file_ = nullptr;
    buffer_ = nullptr;
    beside_ = false;
    errno = kept_errno;
}
