// sheetpaint: paints the tiles of tile text files into one sheet. The
// driver: the command line, the files read in turn, and the summary of
// the problems met in them.
#include <climits>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "cmdline.h"
#include "lookalikes.h"
#include "messages.h"
#include "outfile.h"
#include "pixel.h"
#include "printable.h"
#include "sheetlimits.h"
#include "sheetwrite.h"
#include "tile.h"
#include "tiletext.h"

namespace {

constexpr int DEFAULT_TILES_ACROSS = 20;

const char usage_message[] = MSG_USAGE_SHEETPAINT_W_TILES_ACROSS_T_R;

const char help[] =
    "usage: sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] sheet txtfile ...\n"
    "       sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] page.html txtfile ...\n"
    "       sheetpaint [--if-changed] palette.gpl|palette.pal|palette.hex txtfile ...\n"
    "       sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] tiles.tsx|atlas.json txtfile ...\n"
    "       sheetpaint --help | --version\n"
    "Paints the tiles of the tile text files into one sheet, tiles-across tiles\n"
    "(default 20) a strip: a PNG, a GIF or a binary PPM as the sheet's name\n"
    "ends in .png, .gif or anything else; or, for a name ending in .html, a\n"
    "page that shows every tile enlarged with its file, position and name;\n"
    "or, for a name ending in .gpl, .pal or .hex, the files' palette as a\n"
    "GIMP palette, a JASC-PAL palette or one rrggbb a line; or, for a name\n"
    "ending in .tsx or .json, a PNG sheet of the same name ending in .png\n"
    "and a Tiled tileset or a JSON atlas of its tiles. -t: the colour whose\n"
    "pixels are written fully transparent. --if-changed: an output that would\n"
    "get the bytes it has is left untouched.\n";

// Parses a tile count: optional leading blanks, then decimal digits and
// nothing else; -1 for anything other. A count past INT_MAX saturates
// instead of overflowing.
long long parse_count(const char *text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        text++;
    if (*text < '0' || *text > '9')
        return -1;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        if (value <= INT_MAX)
            value = value * 10 + (*text - '0');
    return *text == '\0' ? value : -1;
}

// A sheet named like a tile text file is most likely one: the sheet's name
// was left out, and painting would overwrite the first tile text file.
bool names_a_tile_text_file(const char *name) { return has_extension(name, ".txt"); }

// Ends a run that failed: nothing is written. 1, the exit status.
int fail(sheet_painter &painter)
{
    painter.abandon();
    return 1;
}

int usage()
{
    std::fputs(usage_message, stderr);
    return 1;
}

// Warns of each tile of `lost`, the files' tiles counted in `tiles`, the
// files named from names[0].
void warn_lost(tile_run lost, const std::vector<int> &tiles, char *const *names)
{
    tile_place at = lost.first;
    while (lost.length > 0) {
        // A run may go on into the next file, past files with no tiles.
        if (at.position == tiles[static_cast<std::size_t>(at.file)]) {
            at = {at.file + 1, 0};
            continue;
        }
        std::fprintf(stderr, MSG_WARNING_TILE_OF_TEXT_FILE_LOOKS_LIKE,
                     at.position, printable(names[at.file]).c_str());
        at.position++;
        lost.length--;
    }
}

// A tile that a merge left as one side of a conflict, `name` its header's,
// must not ship.
void warn_conflict(const char *name, int position, const char *file)
{
    if (is_conflict_name(name))
        std::fprintf(stderr, MSG_WARNING_TILE_IS_A_MERGE_CONFLICT_INT,
                     position, printable(file).c_str(), printable(name).c_str());
}

// What the command line asks for.
struct paint_request {
    const char *sheet = nullptr;
    char *const *files = nullptr;  // the tile text files, `count` of them
    int count = 0;
    int tiles_across = DEFAULT_TILES_ACROSS;
    // --if-changed: an output that would get the bytes it has is left
    // untouched, its time kept, for a build that asks whether it changed.
    unchanged_output unchanged = unchanged_output::replace;
    // -t: the colour whose pixels are transparent.
    bool see_through = false;
    pixel see_through_colour = {0, 0, 0};
    sheet_format format = sheet_format::ppm;
};

// Reads the options and operands; false, with the exit status, when the
// run ends there.
bool read_command_line(int argc, char **argv, paint_request &request, int &exit_status)
{
    exit_status = 1;
    const parsed_options parsed =
        parse_options(argc, argv, {{'w', true}, {'t', true}, {0, false, "if-changed"}});
    if (parsed.error != option_error::none) {
        usage();
        return false;
    }
    // Given again, the last count or colour is the one.
    for (const option_found &option : parsed.options) {
        if (option.word) {
            request.unchanged = unchanged_output::keep;
            continue;
        }
        if (option.letter == 't') {
            if (!parse_colour(option.value, request.see_through_colour)) {
                std::fputs(MSG_T_NEEDS_A_COLOUR_R_G_B, stderr);
                usage();
                return false;
            }
            request.see_through = true;
            continue;
        }
        const long long count = parse_count(option.value);
        if (count < 1 || count > MAX_TILES_ACROSS) {
            std::fprintf(stderr, MSG_TILES_ACROSS_MUST_BE_A_WHOLE_NUMBER,
                         MAX_TILES_ACROSS);
            usage();
            return false;
        }
        request.tiles_across = static_cast<int>(count);
    }
    const int first = parsed.first_operand;
    if (argc - first < 2) {
        usage();
        return false;
    }
    request.sheet = argv[first];
    request.files = argv + first + 1;
    request.count = argc - first - 1;
    request.format = sheet_format_of(request.sheet);
    return true;
}

// Refuses, before any file is read, what cannot be painted; false, with
// the exit status, when the run ends there.
bool check_request(const paint_request &request, int &exit_status)
{
    exit_status = 1;
    const char *sheet = request.sheet;
    if (names_a_tile_text_file(sheet)) {
        std::fprintf(stderr, MSG_SHEET_WOULD_OVERWRITE_A_TILE_TEXT_FILE,
                     printable(sheet).c_str());
        usage();
        return false;
    }
    // The strip is the one buffer whose size the command line chooses:
    // weighed before any file is read.
    const sheet_format format = request.format;
    const int across = request.tiles_across;
    if (sheet_strip_bytes(format, across) > MEMORY_BUDGET) {
        std::fprintf(stderr, MSG_A_STRIP_OF_TILES_NEEDS_MIB_MORE,
                     across, mib_of(sheet_strip_bytes(format, across)), mib_of(MEMORY_BUDGET),
                     sheet_most_tiles_across(format));
        return false;
    }
    // A tileset's sheet beside it is an output too.
    const std::string image = sheet_image_of(sheet);
    for (int i = 0; i < request.count; i++)
        for (const char *output : {sheet, image.empty() ? nullptr : image.c_str()})
            if (output && output_is_input(output, request.files[i])) {
                std::fprintf(stderr, MSG_IS_BOTH_AN_INPUT_AND_THE_OUTPUT, printable(output).c_str());
                return false;
            }
    if (request.see_through && format == sheet_format::ppm) {
        std::fprintf(stderr, MSG_A_PPM_SHEET_HAS_NO_TRANSPARENCY_T);
        return false;
    }
    // A palette is colours alone: -t would be lost without a word.
    if (request.see_through && sheet_format_is_palette(format)) {
        std::fprintf(stderr, MSG_A_PALETTE_HAS_NO_TRANSPARENCY_T_NEEDS);
        return false;
    }
    return true;
}

// A file that had problems, summed up at the end: a sheet painted from
// it would have tiles missing or in the wrong slots.
struct troubled_file {
    const char *name;
    int first_tile;  // position of the tile with the first problem
    int problems;
};

// The run's painting, file after file.
struct paint_run {
    explicit paint_run(const paint_request &r)
        : request(r),
          // A page or a palette is not cut back into tiles: nothing there is lost.
          cut_back(r.format != sheet_format::html && !sheet_format_is_palette(r.format)),
          lookalikes(r.tiles_across)
    {
    }

    const paint_request &request;
    const bool cut_back;
    filler_lookalikes lookalikes;
    std::vector<int> tiles;  // of each file read, for the warnings
    std::vector<troubled_file> troubled;
    bool see_through_used = false;  // a colour line holds the -t colour
    sheet_painter painter;
    // The main palette, that the sheet paints with: each file's colour
    // lines as they stand once it is open.
    palette main_colours;
};

// Places the tiles of the open file `file` (the run's file number
// `number`) through `tile`, of the kind the painter takes; their count in
// `position`.
template <class cell>
status place_tiles(paint_run &run, text_reader &reader, const char *file, int number, tile<cell> &tile,
                   int &position)
{
    const palette &lines = reader.colours();
    status placed;
    while (placed && reader.read_text_tile(tile)) {
        warn_conflict(reader.text_tile_name(), position, file);
        if (run.cut_back) {
            if constexpr (std::is_same_v<cell, pixel>)
                run.lookalikes.place(tile, {number, position});
            else
                run.lookalikes.place(tile, lines, {number, position});
        }
        position++;
        placed = run.painter.place(tile, reader.text_tile_name());
    }
    return placed;
}

// Paints every file into the sheet, which opens with the first; 0, or the
// exit status of a run that ended on a file.
int paint_files(paint_run &run)
{
    const paint_request &request = run.request;
    tile_pixels tile = {};  // black until the first tile fills it
    tile_indexes entries = {};
    stream_diagnostics errors(stderr);
    text_reader reader(errors, run.main_colours);
    for (int file = 0; file < request.count; file++) {
        const char *name = request.files[file];
        if (!reader.fopen_text_file(name))
            return fail(run.painter);
        reader.init_colormap();
        run.painter.paint_with(run.main_colours);
        // The sheet opens with the first file, whose colour lines it needs.
        if (file == 0) {
            const status opened = run.painter.open(request.sheet, request.tiles_across);
            if (!opened) {
                std::fputs(opened.message().c_str(), stderr);
                reader.fclose_text_file();
                return fail(run.painter);
            }
        }
        const palette &lines = reader.colours();
        status placed = run.painter.colours(name, lines, reader.text_colour_line_keys());
        run.see_through_used =
            run.see_through_used || (request.see_through && lines.find(request.see_through_colour) >= 0);
        int position = 0;
        if (placed)
            placed = run.painter.takes_indexes() ? place_tiles(run, reader, name, file, entries, position)
                                                 : place_tiles(run, reader, name, file, tile, position);
        run.tiles.push_back(position);
        if (!placed) {
            std::fputs(placed.message().c_str(), stderr);
            reader.fclose_text_file();
            return fail(run.painter);
        }
        if (reader.text_file_problems() > 0)
            run.troubled.push_back({name, reader.text_file_first_problem(), reader.text_file_problems()});
        if (reader.fclose_text_file() != 0) {
            std::fprintf(stderr, MSG_ERROR_READING_TEXT_FILE, printable(name).c_str());
            return fail(run.painter);
        }
    }
    return 0;
}

// Writes the sheet painted, unless a file had problems; its exit status.
int finish(paint_run &run)
{
    const paint_request &request = run.request;
    if (request.see_through && !run.see_through_used)
        std::fprintf(stderr, MSG_WARNING_COLOUR_OF_T_IS_IN_NO,
                     request.see_through_colour.r, request.see_through_colour.g, request.see_through_colour.b);
    if (!run.troubled.empty()) {
        // A sheet with tiles missing or in the wrong slots is not written
        // at all.
        fail(run.painter);
        for (const troubled_file &t : run.troubled)
            std::fputs(text_file_problems_report(t.name, t.problems, t.first_tile).c_str(), stderr);
        std::fprintf(stderr, MSG_SHEET_NOT_WRITTEN_THE_TILE_TEXT_FILES, printable(request.sheet).c_str());
        return 1;
    }
    status closed = run.painter.close(request.see_through ? &request.see_through_colour : nullptr);
    if (closed && output_commit(request.unchanged) != 0)
        closed = sheet_write_error(request.sheet);
    if (!closed) {
        std::fputs(closed.message().c_str(), stderr);
        output_discard();
        return closed.exit_status();
    }
    if (run.cut_back)
        warn_lost(run.lookalikes.lost(run.painter.filler()), run.tiles, request.files);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string answer;
    if (standard_answer(argc, argv, "sheetpaint", help, answer)) {
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        const status written = standard_output_flushed(stdout);
        if (!written)
            std::fputs(written.message().c_str(), stderr);
        return written.exit_status();
    }
    output_protect();
    paint_request request;
    int exit_status = 0;
    if (!read_command_line(argc, argv, request, exit_status) || !check_request(request, exit_status))
        return exit_status;
    paint_run run(request);
    const int failed = paint_files(run);
    return failed != 0 ? failed : finish(run);
}
