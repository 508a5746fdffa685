/*
 * Builds tile text in memory, colour lines then a 16 by 16 block per tile; the overload given a
 * colour count makes its own lines and key pattern for the other.
 */
#include "catalogue.h"

#include "testutil.h"
#include "tilemap.h"

namespace testutil {

std::string catalogue_file(int set, int colours)
{
    std::string colour_lines;
    // 37 is odd, so no two entries share a red: entry 1 is (37, 244, 8).
    for (int i = 0; i < colours; i++)
        colour_lines += std::string(1, keys[static_cast<size_t>(i)]) + " = (" + std::to_string(i * 37 % 256) +
                        ", " + std::to_string((1279 - i * 11) % 256) + ", " + std::to_string(i * 5 + 3) + ")\n";
    // With 16 colours, set 1, tile 0, pixel (3, 4): 3 ^ 4 is 7, halved 3, plus 1 gives keys[4].
    return catalogue_file(set, colour_lines, [set, colours](int t, int x, int y) {
        return keys[static_cast<size_t>((t + set + (x ^ y) / 2) % colours)];
    });
}

std::string catalogue_file(int set, const std::string &colour_lines, const std::function<char(int, int, int)> &key)
{
    std::string text = colour_lines;
    for (int t = 0; t < tileset_size(set); t++) {
        // Kept in a local so that the pointer taken from it lasts through the header line.
        const tile_name catalogue = tilename(set, t);
        const char *name = catalogue.c_str();
        text += "# tile " + std::to_string(t) + " (" + (name ? name : "null") + ")\n{\n";
        for (int y = 0; y < 16; y++) {
            text += "  ";
            for (int x = 0; x < 16; x++)
                text += key(t, x, y);
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

}  // namespace testutil
