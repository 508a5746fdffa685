#include "update.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colourindex.h"
#include "colourlines.h"
#include "messages.h"
#include "printable.h"
#include "sheetlimits.h"
#include "sheetread.h"
#include "tilealign.h"
#include "tilefile.h"
#include "tiletext.h"

namespace {

// Colour management in editors shifts a colour this little in a channel:
// a new colour so close to a line is most likely that line's, and is told.
constexpr int CLOSE_COLOUR = 4;

bool close_to(const pixel &a, const pixel &b)
{
    return std::abs(a.r - b.r) <= CLOSE_COLOUR && std::abs(a.g - b.g) <= CLOSE_COLOUR &&
           std::abs(a.b - b.b) <= CLOSE_COLOUR;
}

// Appends a line for each colour of the sheet's tiles that no line has, in
// the order the tiles first show them; a warning for one close to a line.
void add_new_colours(std::vector<colour_line> &lines, const std::vector<pixel> &pixels,
                     const char *sheet, const char *text_name, std::vector<std::string> &warnings)
{
    const std::size_t old_count = lines.size();
    const pixel *last = nullptr;
    for (const pixel &p : pixels) {
        // Runs of one colour are the rule in artwork.
        if (last && same(p, *last))
            continue;
        last = &p;
        if (has_live_line(lines, p))
            continue;
        const char key = free_key(lines);
        lines.push_back({p, key ? key : '?'});
        for (std::size_t i = 0; i < old_count; i++) {
            if (!close_to(p, lines[i].colour))
                continue;
            warnings.push_back(format_message(MSG_WARNING_COLOUR_OF_SHEET_IS_NEW_TO_TEXT_FILE, p.r, p.g, p.b,
                                              printable(sheet).c_str(), printable(text_name).c_str(),
                                              lines[i].key, lines[i].colour.r, lines[i].colour.g,
                                              lines[i].colour.b));
            break;
        }
    }
}

// A sheet's failure as the last line to print.
std::string last_line(const status &failure)
{
    std::string line = failure.message();
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

// The sheet's tiles, as pixels, cut by `cutter`; false when it cannot be
// read, `error` then the last line to print, if any. Held whole, as the text file's are, they are as many at the most
// (sheetlimits.h): the room for them never grows past that, and a tile
// past it ends the reading.
bool read_sheet(const char *sheet, sheet_cutter &cutter, std::vector<pixel> &pixels, std::string &error)
{
    const status opened = cutter.open(sheet);
    if (!opened) {
        error = last_line(opened);
        return false;
    }
    constexpr std::size_t most = static_cast<std::size_t>(MAX_TILES_HELD) * TILE_PIXELS;
    tile_pixels tile;
    for (bool taken = true;;) {
        const status cut = cutter.read_tile(tile, taken);
        if (!cut) {
            cutter.close();
            error = last_line(cut);
            return false;
        }
        if (!taken)
            break;
        if (pixels.size() == most) {
            cutter.close();
            error = "sheet " + printable(sheet) + " holds too many tiles to update: more than " +
                    std::to_string(MAX_TILES_HELD);
            return false;
        }
        if (pixels.size() == pixels.capacity())
            pixels.reserve(std::min(most, std::max(pixels.size() * 2, std::size_t{64} * TILE_PIXELS)));
        const pixel *first = &tile[0][0];
        pixels.insert(pixels.end(), first, first + TILE_PIXELS);
    }
    if (cutter.close() != 0) {
        error = last_line(cutter.reading_failed(sheet));
        return false;
    }
    return true;
}

// The sheet's tiles held as the text file's are, each pixel the number of
// the line of its colour, so that the alignment compares them by their
// bytes: false where a colour has no line or two lines share one (then the
// tiles are compared by their colours).
bool pack_as_lines(const std::vector<pixel> &pixels, const tile_file &old_file, std::vector<unsigned char> &packed)
{
    if (old_file.bits == 0 || !old_file.distinct)
        return false;
    // The lines' colours, four slots a line at the least: there are at
    // most 256 lines, each its own colour.
    constexpr unsigned LINE_BITS = 10;
    static_assert((1 << LINE_BITS) >= 4 * MAXCOLORMAPSIZE, "four slots a line");
    colour_index line_of(LINE_BITS);
    for (std::size_t i = 0; i < old_file.colours.size(); i++)
        line_of.add(colour_index::packed(old_file.colours[i]), static_cast<int>(i));
    const std::size_t tiles = pixels.size() / TILE_PIXELS, tile_bytes = old_file.view().tile_bytes();
    packed.resize(tiles * tile_bytes);
    unsigned char lines[TILE_PIXELS];
    std::uint32_t last = UINT32_MAX;  // no colour of 24 bits
    unsigned char last_line = 0;
    for (std::size_t t = 0; t < tiles; t++) {
        for (int k = 0; k < TILE_PIXELS; k++) {
            const std::uint32_t w = colour_index::packed(pixels[t * TILE_PIXELS + static_cast<std::size_t>(k)]);
            // Runs of one colour are the rule in artwork.
            if (w != last) {
                int line;
                if (!line_of.find(w, line)) {
                    packed = {};
                    return false;
                }
                last = w;
                last_line = static_cast<unsigned char>(line);
            }
            lines[k] = last_line;
        }
        pack_lines(lines, old_file.bits, packed.data() + t * tile_bytes);
    }
    return true;
}

std::string summary_of(const tile_alignment &aligned, std::size_t before)
{
    std::size_t changed = 0, added = 0, moved = 0, paired = 0;
    for (std::size_t i = 0; i < aligned.partner.size(); i++) {
        if (aligned.partner[i] == tile_alignment::NONE) {
            added++;
            continue;
        }
        paired++;
        changed += aligned.link[i] == tile_link::changed;
        moved += aligned.link[i] == tile_link::moved;
    }
    // A tile paired keeps its old name: none is renamed.
    return change_summary_line({changed, added, before - paired, 0, moved, before, aligned.partner.size()});
}

bool read_old_file(const char *text_name, tile_file &old_file, update_result &result, diagnostics &messages)
{
    switch (read_tiles_whole(text_name, old_file, tile_use::update, false, messages)) {
    case tile_read::ok:
        break;
    case tile_read::trouble:
        result.error = "text file " + printable(text_name) + " not updated: it has errors";
        return false;
    case tile_read::too_many:
        return false;  // its message is out
    }
    return true;
}

// The sheet's tiles in the sheet's order, each under the name of the old
// tile it is paired with.
bool write_updated(const char *text_name, const std::vector<colour_line> &lines, const std::vector<pixel> &pixels,
                   const tile_file &old_file, const tile_alignment &aligned, update_result &result,
                   diagnostics &messages)
{
    colour_table held;
    text_writer writer(messages);
    if (!open_with_lines(writer, text_name, lines, held)) {
        writer.fclose_text_file();
        return false;
    }
    const std::size_t tiles = pixels.size() / TILE_PIXELS;
    tile_pixels tile;
    bool written = true;
    for (std::size_t i = 0; i < tiles && written; i++) {
        const std::uint32_t partner = aligned.partner[i];
        if (partner != tile_alignment::NONE)
            writer.text_next_tile_name(old_file.names[partner].c_str());
        std::memcpy(&tile, &pixels[i * TILE_PIXELS], sizeof tile);
        written = writer.write_text_tile(tile) != 0;
    }
    const int missing = writer.text_file_problems();
    if (writer.fclose_text_file() != 0 || !written) {
        result.error = "error writing text file " + printable(text_name);
        return false;
    }
    if (missing > 0) {
        result.error = "text file " + printable(text_name) + " not written: a colour line is missing for " +
                       std::to_string(missing) + " of its pixels";
        return false;
    }
    return true;
}

}  // namespace

update_result update_text_file(const char *sheet, const char *text_name, sheet_cutter &cutter,
                               diagnostics &messages)
{
    update_result result;
    tile_file old_file;
    if (!read_old_file(text_name, old_file, result, messages))
        return result;
    std::vector<colour_line> lines = file_colour_lines(old_file);

    std::vector<pixel> pixels;
    if (!read_sheet(sheet, cutter, pixels, result.error))
        return result;
    const std::size_t tiles = pixels.size() / TILE_PIXELS;

    std::vector<unsigned char> packed;
    tile_view sheet_tiles = {reinterpret_cast<const unsigned char *>(pixels.data())};
    if (pack_as_lines(pixels, old_file, packed)) {
        sheet_tiles = old_file.view();
        sheet_tiles.bytes = packed.data();
    }
    const tile_alignment aligned =
        align_tiles({old_file.view(), old_file.names.data(), tile_count(old_file)}, {sheet_tiles, nullptr, tiles});
    packed = {};
    add_new_colours(lines, pixels, sheet, text_name, result.warnings);

    if (lines.size() > MAX_KEYS) {
        result.error = "too many colors (" + std::to_string(lines.size()) + ")";
        return result;
    }
    if (!write_updated(text_name, lines, pixels, old_file, aligned, result, messages))
        return result;
    result.summary = summary_of(aligned, tile_count(old_file));
    result.ok = true;
    return result;
}
