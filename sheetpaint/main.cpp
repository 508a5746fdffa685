// sheetpaint: paints the tiles of tile text files into one sheet. The
// driver: the command line, the files read in turn, and the summary of
// the problems met in them.
#include <climits>
#include <cstdio>
#include <string>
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
    const parsed_options parsed =
        parse_options(argc, argv, {{'w', true}, {'t', true}, {0, false, "if-changed"}});
    if (parsed.error != option_error::none)
        return usage();
    int tiles_across = DEFAULT_TILES_ACROSS;
    // --if-changed: an output that would get the bytes it has is left
    // untouched, its time kept, for a build that asks whether it changed.
    unchanged_output unchanged = unchanged_output::replace;
    // -t: the colour whose pixels are transparent.
    bool see_through = false;
    pixel see_through_colour = {0, 0, 0};
    // Given again, the last count or colour is the one.
    for (const option_found &option : parsed.options) {
        if (option.word) {
            unchanged = unchanged_output::keep;
            continue;
        }
        if (option.letter == 't') {
            if (!parse_colour(option.value, see_through_colour)) {
                std::fputs(MSG_T_NEEDS_A_COLOUR_R_G_B, stderr);
                return usage();
            }
            see_through = true;
            continue;
        }
        const long long count = parse_count(option.value);
        if (count < 1 || count > MAX_TILES_ACROSS) {
            std::fprintf(stderr, MSG_TILES_ACROSS_MUST_BE_A_WHOLE_NUMBER,
                         MAX_TILES_ACROSS);
            return usage();
        }
        tiles_across = static_cast<int>(count);
    }
    const int first = parsed.first_operand;
    if (argc - first < 2)
        return usage();

    const char *sheet = argv[first];
    if (names_a_tile_text_file(sheet)) {
        std::fprintf(stderr, MSG_SHEET_WOULD_OVERWRITE_A_TILE_TEXT_FILE,
                     printable(sheet).c_str());
        return usage();
    }
    // The strip is the one buffer whose size the command line chooses:
    // weighed before any file is read.
    const sheet_format format = sheet_format_of(sheet);
    if (sheet_strip_bytes(format, tiles_across) > MEMORY_BUDGET) {
        std::fprintf(stderr, MSG_A_STRIP_OF_TILES_NEEDS_MIB_MORE,
                     tiles_across, mib_of(sheet_strip_bytes(format, tiles_across)), mib_of(MEMORY_BUDGET),
                     sheet_most_tiles_across(format));
        return 1;
    }
    // A tileset's sheet beside it is an output too.
    const std::string image = sheet_image_of(sheet);
    for (int i = first + 1; i < argc; i++)
        for (const char *output : {sheet, image.empty() ? nullptr : image.c_str()})
            if (output && output_is_input(output, argv[i])) {
                std::fprintf(stderr, MSG_IS_BOTH_AN_INPUT_AND_THE_OUTPUT, printable(output).c_str());
                return 1;
            }

    if (see_through && format == sheet_format::ppm) {
        std::fprintf(stderr, MSG_A_PPM_SHEET_HAS_NO_TRANSPARENCY_T);
        return 1;
    }
    // A palette is colours alone: -t would be lost without a word.
    if (see_through && sheet_format_is_palette(format)) {
        std::fprintf(stderr, MSG_A_PALETTE_HAS_NO_TRANSPARENCY_T_NEEDS);
        return 1;
    }
    bool see_through_used = false;  // a colour line holds the -t colour

    tile_pixels tile = {};  // black until the first tile fills it
    tile_indexes entries = {};
    // The files that had problems, summed up at the end: a sheet painted
    // from them would have tiles missing or in the wrong slots.
    struct troubled_file {
        const char *name;
        int first_tile;  // position of the tile with the first problem
        int problems;
    };
    std::vector<troubled_file> troubled;
    // A page or a palette is not cut back into tiles: nothing there is lost.
    const bool cut_back = format != sheet_format::html && !sheet_format_is_palette(format);
    filler_lookalikes lookalikes(tiles_across);
    std::vector<int> tiles;  // of each file read, for the warnings
    sheet_painter painter;
    // The main palette, that the sheet paints with: each file's colour
    // lines as they stand once it is open.
    palette main_colours;
    stream_diagnostics errors(stderr);
    text_reader reader(errors, main_colours);
    for (int i = first + 1; i < argc; i++) {
        if (!reader.fopen_text_file(argv[i]))
            return fail(painter);
        reader.init_colormap();
        painter.paint_with(main_colours);
        // The sheet opens with the first file, whose colour lines it needs.
        if (i == first + 1) {
            const status opened = painter.open(sheet, tiles_across);
            if (!opened) {
                std::fputs(opened.message().c_str(), stderr);
                reader.fclose_text_file();
                return fail(painter);
            }
        }
        const palette &lines = reader.colours();
        status placed = painter.colours(argv[i], lines, reader.text_colour_line_keys());
        see_through_used = see_through_used || (see_through && lines.find(see_through_colour) >= 0);
        const int file = i - first - 1;
        int position = 0;
        if (placed && painter.takes_indexes()) {
            while (placed && reader.read_text_tile(entries)) {
                warn_conflict(reader.text_tile_name(), position, argv[i]);
                if (cut_back)
                    lookalikes.place(entries, lines, {file, position});
                position++;
                placed = painter.place(entries, reader.text_tile_name());
            }
        } else {
            while (placed && reader.read_text_tile(tile)) {
                warn_conflict(reader.text_tile_name(), position, argv[i]);
                if (cut_back)
                    lookalikes.place(tile, {file, position});
                position++;
                placed = painter.place(tile, reader.text_tile_name());
            }
        }
        tiles.push_back(position);
        if (!placed) {
            std::fputs(placed.message().c_str(), stderr);
            reader.fclose_text_file();
            return fail(painter);
        }
        if (reader.text_file_problems() > 0)
            troubled.push_back({argv[i], reader.text_file_first_problem(), reader.text_file_problems()});
        if (reader.fclose_text_file() != 0) {
            std::fprintf(stderr, MSG_ERROR_READING_TEXT_FILE, printable(argv[i]).c_str());
            return fail(painter);
        }
    }
    if (see_through && !see_through_used)
        std::fprintf(stderr, MSG_WARNING_COLOUR_OF_T_IS_IN_NO,
                     see_through_colour.r, see_through_colour.g, see_through_colour.b);
    if (!troubled.empty()) {
        // A sheet with tiles missing or in the wrong slots is not written
        // at all.
        fail(painter);
        for (const troubled_file &t : troubled)
            std::fputs(text_file_problems_report(t.name, t.problems, t.first_tile).c_str(), stderr);
        std::fprintf(stderr, MSG_SHEET_NOT_WRITTEN_THE_TILE_TEXT_FILES, printable(sheet).c_str());
        return 1;
    }
    status closed = painter.close(see_through ? &see_through_colour : nullptr);
    if (closed && output_commit(unchanged) != 0)
        closed = sheet_write_error(sheet);
    if (!closed) {
        std::fputs(closed.message().c_str(), stderr);
        output_discard();
        return closed.exit_status();
    }
    if (cut_back)
        warn_lost(lookalikes.lost(painter.filler()), tiles, argv + first + 1);
    return 0;
}
