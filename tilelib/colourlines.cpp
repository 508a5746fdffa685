/*
 * Turns colour tables and their key characters into lists of lines, answers questions about such a
 * list, and loads a list back into the shared main colour table. Order matters throughout, since a
 * later line can take over an earlier line's key.
 */
#include "colourlines.h"

#include "tiletext.h"

std::vector<colour_line> current_colour_lines()
{
    std::vector<colour_line> lines;
    const char *keys = text_colour_line_keys();
    for (int i = 0; i < colorsinmap; i++)
        lines.push_back({{ColorMap[0][i], ColorMap[1][i], ColorMap[2][i]}, keys[i]});
    return lines;
}

std::vector<colour_line> file_colour_lines(const tile_file &file)
{
    std::vector<colour_line> lines;
    for (std::size_t i = 0; i < file.colours.size(); i++)
        lines.push_back({file.colours[i], file.line_keys[i]});
    return lines;
}

bool has_live_line(const std::vector<colour_line> &lines, const pixel &colour)
{
    // With lines A red, B blue, A green, red has no live line because the third line rebinds A,
    // while blue and green do. A rebound match does not end the search: a later line may hold the
    // same colour under another key.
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

bool has_key(const std::vector<colour_line> &lines, char key)
{
    for (const colour_line &line : lines)
        if (line.key == key)
            return true;
    return false;
}

char free_key(const std::vector<colour_line> &lines)
{
    for (int k = 0; k < KEY_COUNT; k++)
        if (!has_key(lines, KEY_ORDER[k]))
            return KEY_ORDER[k];
    return 0;
}

bool use_colour_lines(const std::vector<colour_line> &lines, std::string &keys)
{
    // Checked before anything is touched, so a refusal leaves `keys` and the main table as they
    // were.
    if (lines.size() > static_cast<std::size_t>(MAXCOLORMAPSIZE))
        return false;
    keys.clear();
    colorsinmainmap = static_cast<int>(lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
        MainColorMap[0][i] = lines[i].colour.r;
        MainColorMap[1][i] = lines[i].colour.g;
        MainColorMap[2][i] = lines[i].colour.b;
        keys += lines[i].key;
    }
    text_line_keys(keys.c_str());
    return true;
}
