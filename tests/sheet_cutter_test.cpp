// Sheets cut by cutters that live at once: each gives the tiles, the
// filler and the warnings it gives alone, whether their calls interleave
// on one thread or run on two.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gifbuild.h"
#include "sheetread.h"
#include "testutil.h"
#include "tools.h"

namespace {

// What a cutter gives for a sheet: each tile's pixels, the order its
// filler asks of the colour lines, and the warnings.
struct cut {
    std::vector<std::string> tiles;
    std::string line_order;
    std::string warnings;
};

struct sheet {
    std::string path;
    kept_diagnostics warnings;
    sheet_cutter cutter{warnings};
    cut got;
    bool ended = false;

    explicit sheet(const std::string &p) : path(p) {}

    void open() { ASSERT_TRUE(cutter.open(path.c_str()).ok()) << path; }

    // One tile more; false once the sheet has ended.
    bool step()
    {
        tile_pixels tile;
        bool taken = false;
        const status st = cutter.read_tile(tile, taken);
        EXPECT_TRUE(st.ok()) << path << ": " << st.message();
        if (!st || !taken) {
            ended = true;
            return false;
        }
        got.tiles.emplace_back(reinterpret_cast<const char *>(&tile), sizeof tile);
        return true;
    }

    void close()
    {
        int order[MAXCOLORMAPSIZE];
        const int lines = cutter.line_order(order);
        got.line_order = std::to_string(lines) + (lines > 0 ? " " + std::to_string(order[0]) + "," + std::to_string(order[1]) : "");
        EXPECT_EQ(cutter.close(), 0) << path;
        got.warnings = warnings.take();
    }
};

cut alone(const std::string &path)
{
    sheet s(path);
    s.open();
    while (s.step()) {
    }
    s.close();
    return s.got;
}

void expect_same(const cut &got, const cut &want, const std::string &path)
{
    SCOPED_TRACE(path);
    EXPECT_EQ(got.tiles.size(), want.tiles.size());
    EXPECT_TRUE(got.tiles == want.tiles);
    EXPECT_EQ(got.line_order, want.line_order);
    EXPECT_EQ(got.warnings, want.warnings);
}

class SheetCutters : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An interlaced GIF whose height is not whole strips (a warning),
        // held whole; painted sheets, one ending in the filler.
        std::vector<gifbuild::rgb> colours;
        for (int i = 0; i < 8; i++)
            colours.push_back({static_cast<unsigned char>(30 * i), static_cast<unsigned char>(255 - 30 * i), 7});
        std::vector<uint8_t> indexes(48 * 40);
        for (std::size_t i = 0; i < indexes.size(); i++)
            indexes[i] = static_cast<uint8_t>((i / 48 / 3 + i % 48 / 5) % 8);
        testutil::write_file(interlaced, gifbuild::gif(48, 40, colours, indexes, true));
        const std::string examples = EXAMPLES_DIR;
        const testutil::RunResult painted = testutil::run_in(
            dir.path(), testutil::sheetpaint + " -w 7 objects.png " + testutil::quote(examples + "/objects.txt") +
                            " && " + testutil::sheetpaint + " -w 9 other.gif " +
                            testutil::quote(examples + "/other.txt"));
        ASSERT_EQ(painted.status, 0) << painted.err;
    }

    testutil::ScratchDir dir;
    const std::string interlaced = dir.file("interlaced.gif");
    const std::string monsters = std::string(EXAMPLES_DIR) + "/monsters.gif";
    const std::string objects_gif = std::string(EXAMPLES_DIR) + "/objects.gif";
    const std::string objects_png = dir.file("objects.png");
    const std::string other = dir.file("other.gif");
};

// Two cutters open at once, their tiles taken in turns: a GIF beside a GIF
// held whole, and beside a PNG.
TEST_F(SheetCutters, TwoSheetsCutInTurnsGiveWhatEachGivesAlone)
{
    const std::pair<std::string, std::string> pairs[] = {{monsters, interlaced}, {other, objects_png}};
    for (const auto &pair : pairs) {
        const cut first_alone = alone(pair.first), second_alone = alone(pair.second);
        ASSERT_GT(first_alone.tiles.size(), 0u);
        ASSERT_GT(second_alone.tiles.size(), 0u);
        sheet a(pair.first), b(pair.second);
        a.open();
        b.open();
        while (!a.ended || !b.ended) {
            if (!a.ended)
                a.step();
            if (!b.ended)
                b.step();
        }
        a.close();
        b.close();
        expect_same(a.got, first_alone, pair.first);
        expect_same(b.got, second_alone, pair.second);
    }
    // The sheets differ, so that a cutter that took the other's rows would
    // show it.
    EXPECT_NE(alone(monsters).tiles, alone(interlaced).tiles);
    EXPECT_NE(alone(other).tiles.size() % 9, 0u);  // ended by the filler, 9 tiles a strip
    EXPECT_NE(alone(interlaced).warnings, "");
}

// Two cutters cutting on two threads at once, each sheet opened and closed
// on its own thread: a cutter's colours and stream buffers are its own.
TEST_F(SheetCutters, TwoSheetsCutOnTwoThreadsGiveWhatEachGivesAlone)
{
    const std::pair<std::string, std::string> pairs[] = {{monsters, objects_gif}, {interlaced, other}, {objects_png, monsters}};
    for (const auto &pair : pairs) {
        const cut first_alone = alone(pair.first), second_alone = alone(pair.second);
        sheet a(pair.first), b(pair.second);
        const auto cut_whole = [](sheet &s) {
            s.open();
            while (s.step()) {
            }
            s.close();
        };
        std::thread ta(cut_whole, std::ref(a));
        std::thread tb(cut_whole, std::ref(b));
        ta.join();
        tb.join();
        expect_same(a.got, first_alone, pair.first);
        expect_same(b.got, second_alone, pair.second);
    }
}

// A cutter whose open failed, left unclosed as a tool that ends on the
// failure leaves it, cuts the next sheet as a cutter of its own would: the
// sheet it still held is let go (the sanitizers see one that is not).
TEST_F(SheetCutters, ACutterWhoseOpenFailedCutsTheNextSheet)
{
    const std::string whole = testutil::read_file(objects_png);
    const std::string broken = dir.file("broken.png");
    testutil::write_file(broken, whole.substr(0, 20));  // cut short inside its header
    for (const std::string &next : {monsters, objects_png}) {
        sheet s(broken);
        EXPECT_FALSE(s.cutter.open(broken.c_str()).ok());
        s.path = next;
        s.open();
        while (s.step()) {
        }
        s.close();
        expect_same(s.got, alone(next), next);
    }
}

}  // namespace
