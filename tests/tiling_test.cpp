// The tiling core on sheets of colour indexes: the filler found by the
// colours its indexes show, and the rows as a reader fills them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tiling.h"

namespace {

// Indexes 0 and 1 are the filler's colours; 5 shows the even one too, 6
// the odd one, and 7 shows both (a filler of one colour).
void filler_table(filler_indexes &f)
{
    std::memset(f, 0, sizeof f);
    f[0] = f[5] = FILLER_EVEN;
    f[1] = f[6] = FILLER_ODD;
    f[7] = FILLER_EVEN | FILLER_ODD;
}

TEST(Tiling, TheFillerIsFoundByTheColoursItsIndexesShow)
{
    filler_indexes f;
    filler_table(f);
    struct Case {
        const char *label;
        unsigned char columns[4];
        int broken_row;  // a row whose column 2 is index 3, or -1
        bool filler;
    };
    const Case cases[] = {
        {"colours 0 and 1", {0, 1, 0, 1}, -1, true},
        {"other entries of the same colours", {5, 6, 0, 1}, -1, true},
        {"one colour for both", {7, 7, 7, 7}, -1, true},
        {"the colours swapped", {1, 0, 1, 0}, -1, false},
        {"one row broken", {0, 1, 0, 1}, 15, false},
        {"a colour of neither", {0, 1, 0, 2}, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        tile_indexes tile;
        std::memset(tile, 3, sizeof tile);  // columns 4 to 15 do not count
        for (int y = 0; y < 16; y++)
            std::memcpy(tile[y], c.columns, 4);
        if (c.broken_row >= 0)
            tile[c.broken_row][2] = 3;
        EXPECT_EQ(is_filler_indexes(tile, f), c.filler);
    }
}

// A sheet held whole keeps its rows in the order given, one after the
// other, and its tiles come out by their rows in the sheet.
TEST(Tiling, AWholeSheetKeepsItsRowsInTheOrderTheyCome)
{
    const int height = 32;
    std::vector<int> order;
    for (int start : {0, 4, 2, 1})
        for (int row = start; row < height; row += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
            order.push_back(row);
    ASSERT_EQ(order.size(), 32u);
    cut_open_indexes(32, height, true, order.data());
    for (size_t k = 0; k + 1 < order.size(); k++)
        ASSERT_EQ(cut_index_row(order[k + 1]), cut_index_row(order[k]) + 32);
    for (int r = 0; r < height; r++)
        for (int x = 0; x < 32; x++)
            cut_index_row(r)[x] = static_cast<unsigned char>(r * 2 + x / 16);
    filler_indexes none = {};
    tile_indexes tile;
    for (int t = 0; t < 4; t++) {
        // The second strip is told, for a reader that fills rows late.
        ASSERT_EQ(cut_next(), t == 2 ? cut_step::new_strip : cut_step::tile);
        ASSERT_TRUE(cut_take_indexes(tile, none));
        for (int y = 0; y < 16; y++)
            EXPECT_EQ(tile[y][15], (t / 2 * 16 + y) * 2 + t % 2) << "tile " << t << ", row " << y;
    }
    EXPECT_EQ(cut_next(), cut_step::end);
    cut_close();
}

// A strip reader's strips take turns in two buffers: filling one leaves
// the strip before as it was.
TEST(Tiling, StripsTakeTurnsInTwoBuffers)
{
    cut_open_indexes(16, 48, false, nullptr);
    filler_indexes none = {};
    tile_indexes tile;
    const unsigned char *before = nullptr;
    for (int strip = 0; strip < 3; strip++) {
        if (strip > 0) {
            ASSERT_EQ(cut_next(), cut_step::new_strip);
        }
        ASSERT_EQ(cut_strip_rows(), 16);
        unsigned char *rows = cut_index_row(0);
        for (int r = 1; r < 16; r++)
            ASSERT_EQ(cut_index_row(r), rows + 16 * r);
        std::memset(rows, strip + 1, 256);
        if (before) {
            EXPECT_NE(rows, before);
            EXPECT_EQ(before[255], strip);  // the strip before, untouched
        }
        ASSERT_TRUE(cut_take_indexes(tile, none));
        EXPECT_EQ(tile[15][15], strip + 1);
        before = rows;
    }
    EXPECT_EQ(cut_next(), cut_step::end);
    cut_close();
}

}  // namespace
