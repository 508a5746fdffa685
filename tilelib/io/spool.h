// Tiles kept on disk while a sheet is read or painted, for what is known
// only at the end (the colour lines of a truecolour sheet, the height and
// palette of a painted one): records written one after another to a
// scratch file that has no name in any folder, so nothing is left behind
// whatever ends the run, then read back once, in the order written. The
// records are its user's bytes, a size each that the user keeps: the
// same size to take a record back as to put it.
#pragma once

#include <cstddef>
#include <cstdio>

// One scratch file of records; its owner makes it, opens it, puts its
// records, rewinds it once and takes them back, and closes or destroys it.
// Two or more can be open at once.
class tile_spool {
public:
    tile_spool() = default;
    ~tile_spool() { close(); }
    tile_spool(const tile_spool &) = delete;
    tile_spool &operator=(const tile_spool &) = delete;

    // Opens an empty spool (closing the one open): beside the output
    // `target` (output_scratch, buffered as the outputs are), or, for
    // null, in the system's temporary folder. False, errno set, when no
    // scratch file can be made; the spool is then closed.
    bool open(const char *target);

    bool is_open() const { return file_ != nullptr; }

    // The calls below, but failed and close, only while the spool is open.

    // Puts the next record; false when writing it failed.
    bool put(const void *record, std::size_t bytes)
    {
        return std::fwrite(record, 1, bytes, file_) == bytes;
    }

    // After the last put: back to the first record, for take. False when
    // what was put could not all be written.
    bool rewind() { return std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0; }

    // Takes back the next record; false when reading it failed or the
    // records have ended.
    bool take(void *record, std::size_t bytes) { return std::fread(record, 1, bytes, file_) == bytes; }

    // Whether a put, take or rewind has failed since the open.
    bool failed() const { return file_ && std::ferror(file_) != 0; }

    // Closes the scratch file, which goes with it; nothing when none is open.
    void close();

private:
    std::FILE *file_ = nullptr;
    bool beside_ = false;    // made by output_scratch, closed through output_close
    char *buffer_ = nullptr; // a temporary folder's spool's own stream buffer
};
