// The tiling core on sheets of colour indexes: the filler found by the
// colours its indexes show at the end of the sheet, and the rows as a
// reader fills them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tiling.h"

namespace {

// The colours of the indexes: 5 and 6 show the colours of 0 and 1, as an
// editor's palette may hold a colour twice.
const pixel colours[256] = {{10, 10, 10}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {9, 9, 9},
                            {10, 10, 10}, {200, 0, 0}};

// A slot of the filler's pattern in indexes `even` and `odd`; 'x' a tile
// of art; 's' the pattern with one pixel of its last row spoilt; 'u' one
// colour in every column (indexes 0 and 5, the same colour).
void fill_slot(cut_grid &grid, int slot, char kind, int strip)
{
    for (int y = 0; y < 16; y++) {
        unsigned char *row = grid.index_row(16 * strip + y) + 16 * slot;
        for (int x = 0; x < 16; x++) {
            switch (kind) {
            case 'F': row[x] = x % 2 ? 1 : 0; break;    // colours 0 and 1
            case 'G': row[x] = x % 2 ? 6 : 5; break;    // the same colours, other indexes
            case 'R': row[x] = x % 2 ? 0 : 1; break;    // the colours swapped
            case 'H': row[x] = x % 2 ? 3 : 2; break;    // two other colours
            case 's': row[x] = x % 2 ? 1 : 0; break;
            case 'u': row[x] = x % 2 ? 5 : 0; break;
            default: row[x] = static_cast<unsigned char>((x + y) % 5); break;
            }
        }
        if (kind == 's' && y == 15)
            row[15] = 4;
    }
}

// The sheet ends at the filler only where a run of it, in one pair of
// colours, reaches the last slot of the last strip.
TEST(Tiling, TheFillerIsARunOfStripesThatEndsTheLastStrip)
{
    cut_grid grid;
    struct Case {
        const char *strips[2];  // the slots of each strip
        int tiles;              // tiles cut
        bool found;
        pixel even, odd;
    };
    const pixel c0 = colours[0], c1 = colours[1], c2 = colours[2], c3 = colours[3];
    const Case cases[] = {
        {{"xxxx", "xxFF"}, 6, true, c0, c1},
        {{"xxxx", "xFFF"}, 5, true, c0, c1},
        {{"xxxx", "FFFF"}, 4, true, c0, c1},
        {{"xxxx", "xxxx"}, 8, false, {}, {}},
        // Stripes with a tile after them are art.
        {{"Fxxx", "xFxx"}, 8, false, {}, {}},
        {{"xxxx", "xFxF"}, 7, true, c0, c1},
        // The colours count, not the indexes.
        {{"xxxx", "xxGF"}, 6, true, c0, c1},
        {{"xxxx", "xxFG"}, 6, true, c0, c1},
        // One pair of colours through the run.
        {{"xxxx", "xRFF"}, 6, true, c0, c1},
        {{"xxxx", "xxFH"}, 7, true, c2, c3},
        {{"xxxx", "xxFs"}, 8, false, {}, {}},
        {{"xxxx", "xxFu"}, 8, false, {}, {}},
        // Only the last strip: a whole first strip of stripes is cut.
        {{"FFFF", "xxxx"}, 8, false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.strips[0]) + " " + c.strips[1]);
        ASSERT_TRUE(grid.open(64, 32, true, nullptr, colours).ok());
        for (int strip = 0; strip < 2; strip++)
            for (int slot = 0; slot < 4; slot++)
                fill_slot(grid, slot, c.strips[strip][slot], strip);
        tile_indexes tile;
        int tiles = 0;
        while (grid.next() != cut_step::end && grid.take(tile))
            tiles++;
        EXPECT_EQ(tiles, c.tiles);
        filler_colours f;
        ASSERT_EQ(grid.filler(&f), c.found);
        if (c.found) {
            EXPECT_TRUE(same(f.even, c.even));
            EXPECT_TRUE(same(f.odd, c.odd));
        }
        grid.close();
    }
}

// The painter's test of a tile of pixels: every column, both colours.
TEST(Tiling, ATileShowsTheFillerOnlyInEveryColumnAndRow)
{
    const pixel a = {1, 2, 3}, b = {4, 5, 6};
    tile_pixels tile;
    for (auto &row : tile)
        for (int x = 0; x < 16; x++)
            row[x] = x % 2 ? b : a;
    filler_colours f;
    ASSERT_TRUE(shows_filler(tile, &f));
    EXPECT_TRUE(same(f.even, a) && same(f.odd, b));
    tile[15][14] = b;
    EXPECT_FALSE(shows_filler(tile, &f));
    for (auto &row : tile)
        for (pixel &p : row)
            p = a;
    EXPECT_FALSE(shows_filler(tile, &f));
}

// A sheet held whole keeps its rows in the order given, one after the
// other, and its tiles come out by their rows in the sheet.
TEST(Tiling, AWholeSheetKeepsItsRowsInTheOrderTheyCome)
{
    cut_grid grid;
    const int height = 32;
    std::vector<int> order;
    for (int start : {0, 4, 2, 1})
        for (int row = start; row < height; row += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
            order.push_back(row);
    ASSERT_EQ(order.size(), 32u);
    ASSERT_TRUE(grid.open(32, height, true, order.data(), colours).ok());
    for (size_t k = 0; k + 1 < order.size(); k++)
        ASSERT_EQ(grid.index_row(order[k + 1]), grid.index_row(order[k]) + 32);
    for (int r = 0; r < height; r++)
        for (int x = 0; x < 32; x++)
            grid.index_row(r)[x] = static_cast<unsigned char>(r * 2 + x / 16);
    tile_indexes tile;
    for (int t = 0; t < 4; t++) {
        // The second strip is told, for a reader that fills rows late.
        ASSERT_EQ(grid.next(), t == 2 ? cut_step::new_strip : cut_step::tile);
        ASSERT_TRUE(grid.take(tile));
        for (int y = 0; y < 16; y++)
            EXPECT_EQ(tile[y][15], (t / 2 * 16 + y) * 2 + t % 2) << "tile " << t << ", row " << y;
    }
    EXPECT_EQ(grid.next(), cut_step::end);
    grid.close();
}

// A large sheet held whole, in the order of an interlaced sheet's passes,
// its strips' rows given back as they are cut: what goes back is only
// memory no row still held lies on, however large the system's pages.
TEST(Tiling, AWholeSheetGivesBackOnlyTheRowsCut)
{
    cut_grid grid;
    const int width = 320, height = 16384;  // 5 MiB of indexes
    std::vector<int> order;
    for (int start : {0, 4, 2, 1})
        for (int row = start; row < height; row += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
            order.push_back(row);
    ASSERT_TRUE(grid.open(width, height, true, order.data(), colours).ok());
    grid.rows_to_write(grid.index_row(0), static_cast<size_t>(width) * height);
    // Never 0, which a row given back would read as.
    auto index_at = [](int r, int x) { return static_cast<unsigned char>(1 + (r * 3 + x / 16) % 250); };
    for (int r = 0; r < height; r++)
        for (int x = 0; x < width; x++)
            grid.index_row(r)[x] = index_at(r, x);
    tile_indexes tile;
    int wrong = 0;
    for (int strip = 0; strip < height / 16; strip++) {
        for (int slot = 0; slot < width / 16; slot++) {
            ASSERT_NE(grid.next(), cut_step::end) << "strip " << strip;
            ASSERT_TRUE(grid.take(tile));
            for (int y = 0; y < 16; y++)
                for (int x = 0; x < 16; x++)
                    wrong += tile[y][x] != index_at(16 * strip + y, 16 * slot + x);
        }
        grid.release_rows(16 * strip, 16);
        ASSERT_EQ(wrong, 0) << "strip " << strip;
    }
    EXPECT_EQ(grid.next(), cut_step::end);
    grid.close();
}

// A strip reader's strips take turns in two buffers: filling one leaves
// the strip before as it was.
TEST(Tiling, StripsTakeTurnsInTwoBuffers)
{
    cut_grid grid;
    ASSERT_TRUE(grid.open(16, 48, false, nullptr, colours).ok());
    tile_indexes tile;
    const unsigned char *before = nullptr;
    for (int strip = 0; strip < 3; strip++) {
        if (strip > 0) {
            ASSERT_EQ(grid.next(), cut_step::new_strip);
        }
        ASSERT_EQ(grid.strip_rows(), 16);
        unsigned char *rows = grid.index_row(0);
        for (int r = 1; r < 16; r++)
            ASSERT_EQ(grid.index_row(r), rows + 16 * r);
        std::memset(rows, strip + 1, 256);
        if (before) {
            EXPECT_NE(rows, before);
            EXPECT_EQ(before[255], strip);  // the strip before, untouched
        }
        ASSERT_TRUE(grid.take(tile));
        EXPECT_EQ(tile[15][15], strip + 1);
        before = rows;
    }
    EXPECT_EQ(grid.next(), cut_step::end);
    grid.close();
}

// Each grid cuts within the limits it is given: rows past the pixel limit
// fail as memory running out, in the words of the allocator; tiles past
// the tile limit end the sheet at a whole strip; a grid given none holds
// the same sheet whole.
TEST(Tiling, EachGridCutsWithinItsOwnLimits)
{
    cut_grid limited, free;
    limited.set_limits({4, 64 * 16, false});
    ASSERT_TRUE(limited.open(64, 48, false, nullptr, colours).ok());  // a strip: 1024 pixels
    EXPECT_EQ(limited.tiles_down(), 1);
    EXPECT_EQ(limited.tiles_across(), 4);
    const status refused = limited.open(64, 48, true, nullptr, colours);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), " ERROR:  Memory allocation failure; cannot get 3072 bytes\n");
    EXPECT_EQ(refused.exit_status(), 1);
    EXPECT_FALSE(limited.open(64, 48, true).ok());
    ASSERT_TRUE(free.open(64, 48, true).ok());
    EXPECT_EQ(free.tiles_down(), 3);
    ASSERT_TRUE(free.open(64, 48, true, nullptr, colours).ok());
    EXPECT_EQ(free.tiles_down(), 3);
    const status rgb = limited.open(64, 48, true);
    EXPECT_EQ(rgb.message(), " ERROR:  Memory allocation failure; cannot get 9216 bytes\n");
}

}  // namespace
