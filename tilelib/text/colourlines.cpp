/*
 * Joins a tile file's colours and keys into one list of lines, answers questions about it by plain
 * scans, and splits it again into the palette and key string the writer takes.
 */
#include "colourlines.h"

std::vector<colour_line> file_colour_lines(const tile_file &file)
{
    std::vector<colour_line> lines;
    // The two are parallel: line_keys needs an entry for each colour.
    for (std::size_t i = 0; i < file.colours.size(); i++)
        lines.push_back({file.colours[i], file.line_keys[i]});
    return lines;
}

bool has_live_line(const std::vector<colour_line> &lines, const pixel &colour)
{
    for (std::size_t i = 0; i < lines.size(); i++) {
        if (!same(lines[i].colour, colour))
            continue;
        bool rebound = false;
        // With A red, then A blue, red is rebound and blue is live.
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
    // Lines with A and C give B; a rebound key still counts as taken.
    for (int k = 0; k < KEY_COUNT; k++)
        if (!has_key(lines, KEY_ORDER[k]))
            return KEY_ORDER[k];
    return 0;
}

int open_with_lines(text_writer &writer, const char *filename, const std::vector<colour_line> &lines,
                    colour_table &held)
{
    if (lines.size() > static_cast<std::size_t>(MAXCOLORMAPSIZE))
        return 0;
    held.keys.clear();
    held.colours.count = static_cast<int>(lines.size());
    for (std::size_t i = 0; i < lines.size(); i++) {
        held.colours[static_cast<int>(i)] = lines[i].colour;
        held.keys += lines[i].key;
    }
    // Taken once the string is complete, since a later append could move its characters.
    writer.text_line_keys(held.keys.c_str());
    return writer.fopen_text_file(filename, held.colours);
}
