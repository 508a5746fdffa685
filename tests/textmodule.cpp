/*
 * Puts a single reader and a single writer behind free functions, with the palettes and flags they
 * share kept in one object that lives as long as the program. Opening a file sets the flags, which
 * then decide whether a close goes to the reader or the writer, and whose problems are reported.
 * The tile calls pass straight through without looking at the flags, so a test has to open the
 * right kind of file first. State carries over from one test to the next, palettes included.
 */
#include "textmodule.h"

#include <cstring>

#include "status.h"

namespace textmodule {

namespace {

// Members are built in the order they are declared, so `errors` and `main` must stay above the
// reader and writer that are given them.
struct module {
    stream_diagnostics errors{stderr};
    palette current, main;
    text_reader reader{errors, main};
    text_writer writer{errors};
    bool reading = false, writing = false;  // a file open
    bool reading_last = false;              // whose problems are told
};

module &the_module()
{
    static module m;  // NOLINT: the tests' one module, made at first use
    return m;
}

}  // namespace

palette &current() { return the_module().current; }

palette &main_colours() { return the_module().main; }

// The number of colours is not checked against the room in the palette; the caller must keep
// within it.
void set_current(const std::vector<pixel> &colours)
{
    palette &p = current();
    p.count = static_cast<int>(colours.size());
    for (std::size_t i = 0; i < colours.size(); i++)
        p.colours[i] = colours[i];
}

void init_colormap()
{
    module &m = the_module();
    m.main.count = m.current.count;
    std::memcpy(m.main.colours, m.current.colours, sizeof(pixel) * static_cast<std::size_t>(m.current.count));
}

// Any mode but "r" opens for writing. A call made while a file is open warns, returns 0 and
// changes nothing else.
int fopen_text_file(const char *filename, const char *mode)
{
    module &m = the_module();
    if (m.reading || m.writing) {
        m.errors.warn("can only open one text file at at time\n");
        return 0;
    }
    if (std::strcmp(mode, "r") == 0) {
        m.reading = m.reader.fopen_text_file(filename) == 1;
        // Its lines, also those of a file refused for too many of them.
        const palette &lines = m.reader.colours();
        std::memcpy(m.current.colours, lines.colours, sizeof lines.colours);
        // A file that is refused changes the current palette's entries but not its count, and the
        // problems reported stay those of the file before.
        if (m.reading) {
            m.current.count = lines.count;
            m.reading_last = true;
        }
        return m.reading ? 1 : 0;
    }
    const int opened = m.writer.fopen_text_file(filename, m.main);
    // A file opened and refused (no colours) is still to be closed.
    m.writing = opened == 1 || m.main.count == 0;
    // Set even when the open failed, so that the writer's problems are the ones told.
    m.reading_last = false;
    return opened;
}

// The flag is cleared whatever the close returns, so a failed close does not block the next open.
// With no file open the call goes to the writer.
int fclose_text_file()
{
    module &m = the_module();
    if (m.reading) {
        m.reading = false;
        return m.reader.fclose_text_file();
    }
    m.writing = false;
    return m.writer.fclose_text_file();
}

int read_text_tile(tile_pixels &tile) { return the_module().reader.read_text_tile(tile); }
int read_text_tile(tile_indexes &tile) { return the_module().reader.read_text_tile(tile); }
const char *text_tile_name() { return the_module().reader.text_tile_name(); }
int text_tile_number() { return the_module().reader.text_tile_number(); }
void check_tile_names(int on) { the_module().reader.check_tile_names(on); }
const char *text_colour_line_keys() { return the_module().reader.text_colour_line_keys(); }

int write_text_tile(const tile_pixels &tile) { return the_module().writer.write_text_tile(tile); }
void text_index_keys(const pixel *colours) { the_module().writer.text_index_keys(colours); }
int write_text_tile(const tile_indexes &tile) { return the_module().writer.write_text_tile(tile); }
void text_line_keys(const char *keys) { the_module().writer.text_line_keys(keys); }
void text_next_tile_name(const char *name) { the_module().writer.text_next_tile_name(name); }
int text_reorder_lines(const int *order) { return the_module().writer.text_reorder_lines(order); }

// Rests on `reading_last`, not `reading`, so it still answers after the file is closed; before any
// file is opened it asks the writer.
int text_file_problems()
{
    module &m = the_module();
    return m.reading_last ? m.reader.text_file_problems() : m.writer.text_file_problems();
}

int text_file_first_problem()
{
    module &m = the_module();
    return m.reading_last ? m.reader.text_file_first_problem() : m.writer.text_file_first_problem();
}

}  // namespace textmodule
