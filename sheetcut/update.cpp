#include "update.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sheetread.h"
#include "tilealign.h"
#include "tilefile.h"
#include "tiletext.h"

namespace {

// Colour management in editors shifts a colour this little in a channel:
// a new colour so close to a line is most likely that line's, and is told.
constexpr int CLOSE_COLOUR = 4;

constexpr char KEY_ORDER[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int KEY_COUNT = sizeof KEY_ORDER - 1;

struct colour_line {
    pixel colour;
    char key;
};

bool close_to(const pixel &a, const pixel &b)
{
    return std::abs(a.r - b.r) <= CLOSE_COLOUR && std::abs(a.g - b.g) <= CLOSE_COLOUR &&
           std::abs(a.b - b.b) <= CLOSE_COLOUR;
}

// The template's colour lines as the reader left them: the current
// colormap, and each entry's key.
std::vector<colour_line> template_lines()
{
    std::vector<colour_line> lines;
    const char *keys = text_colour_line_keys();
    for (int i = 0; i < colorsinmap; i++)
        lines.push_back({{ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]}, keys[i]});
    return lines;
}

// Whether a pixel of `colour` can be written with one of `lines`: a line of
// that colour whose key no later line binds again.
bool has_line(const std::vector<colour_line> &lines, const pixel &colour)
{
    for (std::size_t i = 0; i < lines.size(); i++) {
        if (!same(lines[i].colour, colour))
            continue;
        bool rebound = false;
        for (std::size_t j = i + 1; j < lines.size() && !rebound; j++)
            rebound = lines[j].key == lines[i].key;
        if (!rebound)
            return true;
    }
    return false;
}

// The first key of the key order that no line has.
char free_key(const std::vector<colour_line> &lines)
{
    for (int k = 0; k < KEY_COUNT; k++) {
        bool taken = false;
        for (const colour_line &line : lines)
            taken = taken || line.key == KEY_ORDER[k];
        if (!taken)
            return KEY_ORDER[k];
    }
    return 0;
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
        if (has_line(lines, p))
            continue;
        const char key = free_key(lines);
        lines.push_back({p, key ? key : '?'});
        for (std::size_t i = 0; i < old_count; i++) {
            if (!close_to(p, lines[i].colour))
                continue;
            char line[512];
            std::snprintf(line, sizeof line,
                          "warning: colour (%d, %d, %d) of sheet %s is new to text file %s; its line %c = "
                          "(%d, %d, %d) is close\n",
                          p.r, p.g, p.b, sheet, text_name, lines[i].key, lines[i].colour.r,
                          lines[i].colour.g, lines[i].colour.b);
            warnings.push_back(line);
            break;
        }
    }
}

// The sheet's tiles, as pixels; false after a message when it cannot be
// read. `error` gets the last line to print, if any.
bool read_sheet(const char *sheet, std::vector<pixel> &pixels, std::string &error)
{
    if (!fopen_sheet_file(sheet))
        return false;
    tile_pixels tile;
    while (read_sheet_tile(tile)) {
        const pixel *first = &tile[0][0];
        pixels.insert(pixels.end(), first, first + TILE_PIXELS);
    }
    if (fclose_sheet_file() != 0) {
        error = std::string("error reading ") + (sheet_file_format() == sheet_format::png ? "png" : "gif") +
                " file " + sheet;
        return false;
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

}  // namespace

update_result update_text_file(const char *sheet, const char *text_name)
{
    update_result result;
    tile_file old_file;
    if (!read_tile_file(text_name, old_file)) {
        result.error = std::string("text file ") + text_name + " not updated: it has errors";
        return result;
    }
    // Taken before the sheet's table replaces the current colormap.
    std::vector<colour_line> lines = template_lines();

    std::vector<pixel> pixels;
    if (!read_sheet(sheet, pixels, result.error))
        return result;
    const std::size_t tiles = pixels.size() / TILE_PIXELS;

    const tile_alignment aligned =
        align_tiles({old_file.pixels.data(), old_file.names.data(), tile_count(old_file)},
                    {pixels.data(), nullptr, tiles});
    add_new_colours(lines, pixels, sheet, text_name, result.warnings);

    // Past the 62 keys the writer refuses the lines with its message.
    colorsinmainmap = static_cast<int>(lines.size() < MAXCOLORMAPSIZE ? lines.size() : MAXCOLORMAPSIZE);
    std::string keys;
    for (int i = 0; i < colorsinmainmap; i++) {
        MainColorMap[0][i] = lines[static_cast<std::size_t>(i)].colour.r;
        MainColorMap[1][i] = lines[static_cast<std::size_t>(i)].colour.g;
        MainColorMap[2][i] = lines[static_cast<std::size_t>(i)].colour.b;
        keys += lines[static_cast<std::size_t>(i)].key;
    }
    if (lines.size() > MAX_KEYS) {
        result.error = "too many colors (" + std::to_string(lines.size()) + ")";
        return result;
    }
    text_line_keys(keys.c_str());
    if (!fopen_text_file(text_name, "w+b")) {
        fclose_text_file();
        return result;
    }
    tile_pixels tile;
    bool written = true;
    for (std::size_t i = 0; i < tiles && written; i++) {
        const std::uint32_t partner = aligned.partner[i];
        if (partner != tile_alignment::NONE)
            text_next_tile_name(old_file.names[partner].c_str());
        std::memcpy(tile, &pixels[i * TILE_PIXELS], sizeof tile);
        written = write_text_tile(tile) != 0;
    }
    const int missing = text_file_problems();
    if (fclose_text_file() != 0 || !written) {
        result.error = std::string("error writing text file ") + text_name;
        return result;
    }
    if (missing > 0) {
        result.error = std::string("text file ") + text_name + " not written: a colour line is missing for " +
                       std::to_string(missing) + " of its pixels";
        return result;
    }
    result.summary = summary_of(aligned, tile_count(old_file));
    result.ok = true;
    return result;
}
