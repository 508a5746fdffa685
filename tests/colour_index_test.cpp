// The colour index on its own, and the palette file whose index grows with
// its colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "colourindex.h"
#include "palettefile.h"

namespace {

// Colours whose first slots in an index of 2^bits slots are all `slot`:
// the probe past a full slot is then what finds them.
std::vector<std::uint32_t> colours_at_slot(unsigned bits, std::uint32_t slot, std::size_t count)
{
    std::vector<std::uint32_t> found;
    for (std::uint32_t c = 0; c < (1u << 24) && found.size() < count; c++)
        if ((c * 2654435761u) >> (32 - bits) == slot)
            found.push_back(c);
    return found;
}

TEST(ColourIndex, FirstValueStaysAndMissingColoursAreNone)
{
    colour_index index(4);
    // Black is a colour like any other, not a free slot; 0xffffff neither.
    EXPECT_EQ(index.find(0x000000), colour_index::NONE);
    EXPECT_TRUE(index.add(0x000000, 7));
    EXPECT_TRUE(index.add(0xffffff, 0));
    EXPECT_FALSE(index.add(0x000000, 3));
    EXPECT_EQ(index.find(0x000000), 7);
    EXPECT_EQ(index.find(0xffffff), 0);
    EXPECT_EQ(index.find(0x000001), colour_index::NONE);
    EXPECT_EQ(index.size(), 2u);

    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find(0x000000), colour_index::NONE);
    EXPECT_TRUE(index.add(0x000000, 5));
    EXPECT_EQ(index.find(0x000000), 5);
}

TEST(ColourIndex, CollidingColoursAndWrapAroundAreFound)
{
    // Five colours of one first slot, the last slot of the index: their
    // probes wrap round to slot 0 and on; a sixth colour of that slot,
    // never added, stops at the first free slot after them.
    constexpr unsigned bits = 4;
    const std::vector<std::uint32_t> same_slot = colours_at_slot(bits, (1u << bits) - 1, 6);
    ASSERT_EQ(same_slot.size(), 6u);
    colour_index index(bits);
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(index.add(same_slot[i], 100 + i));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(index.find(same_slot[i]), 100 + i) << i;
    EXPECT_EQ(index.find(same_slot[5]), colour_index::NONE);
    EXPECT_FALSE(index.add(same_slot[2], 0));
    EXPECT_EQ(index.find(same_slot[2]), 102);
}

TEST(ColourIndex, HalfFullFindsEveryColour)
{
    // Colours a step of one channel apart, as a palette's ramps are.
    colour_index index(10);
    std::vector<std::uint32_t> added;
    for (std::uint32_t i = 0; i < 512; i++)
        added.push_back(colour_index::packed({static_cast<unsigned char>(i & 7), static_cast<unsigned char>(i >> 3), 0}));
    for (std::size_t i = 0; i < added.size(); i++)
        ASSERT_TRUE(index.add(added[i], static_cast<int>(i)));
    for (std::size_t i = 0; i < added.size(); i++)
        EXPECT_EQ(index.find(added[i]), static_cast<int>(i));
    EXPECT_EQ(index.find(colour_index::packed({0, 0, 1})), colour_index::NONE);
}

std::string written(const palette_file &file, palette_file_format format)
{
    std::FILE *out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_TRUE(file.write(out, format, "many.gpl", nullptr));
    std::string bytes;
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        bytes += static_cast<char>(c);
    std::fclose(out);
    return bytes;
}

TEST(PaletteFile, ColoursOfManyFilesKeepTheirPlacesAsTheIndexGrows)
{
    // 24 files of 250 colours, each file's first 50 the colours of the file
    // before it again: 4,850 colours, past several doublings of the index.
    palette_file file;
    file.reset();
    const std::string keys(250, 'k');
    std::string hex;
    unsigned next = 0;
    std::vector<unsigned> previous;
    for (int f = 0; f < 24; f++) {
        palette lines;
        lines.count = 250;
        std::vector<unsigned> these;
        for (int i = 0; i < lines.count; i++) {
            const unsigned c = f > 0 && i < 50 ? previous[200 + i] : (next++ * 40503u) & 0xffffff;
            these.push_back(c);
            lines[i] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                        static_cast<unsigned char>(c)};
            if (f == 0 || i >= 50) {
                char line[8];
                std::snprintf(line, sizeof line, "%06x\n", c);
                hex += line;
            }
        }
        file.colours(("f" + std::to_string(f) + ".txt").c_str(), lines, keys.c_str());
        previous = these;
    }
    EXPECT_EQ(written(file, palette_file_format::hex), hex);
    // A colour of two files is named by both, the second found after the
    // index grew: file 22's last colour is file 23's first.
    const std::string gpl = written(file, palette_file_format::gpl);
    const unsigned shared = previous[0];
    char line[64];
    std::snprintf(line, sizeof line, "%3u %3u %3u\tf22.txt k, f23.txt k\n", shared >> 16, (shared >> 8) & 0xff,
                  shared & 0xff);
    EXPECT_NE(gpl.find(line), std::string::npos) << line;
}

}  // namespace
