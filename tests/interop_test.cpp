// A painted sheet of all 1,300 catalogue tiles must open in real PPM
// readers with the right size and pixels. Skipped where a reader is
// missing (the CI script installs them).
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"
#include "tilemap.h"

using testutil::have_program;
using testutil::python_with_pillow;
using testutil::quote;
using testutil::read_file;
using testutil::run_in;
using testutil::ScratchDir;
using testutil::write_file;

namespace {

const std::string sheetpaint = quote(SHEETPAINT_PATH);

// Writes monsters.txt, objects.txt and other.txt with every catalogue tile,
// each tile a pattern of its own over eight colours, and paints them.
void paint_all_tiles(const ScratchDir &dir)
{
    const char *colour_lines =
        "A = (0, 0, 0)\nB = (255, 255, 255)\nC = (255, 0, 0)\nD = (0, 255, 0)\n"
        "E = (0, 0, 255)\nF = (128, 64, 32)\nG = (1, 2, 3)\nH = (254, 253, 252)\n";
    const int sizes[] = {585, 503, 212};
    const char *names[] = {"monsters.txt", "objects.txt", "other.txt"};
    for (int set = 1; set <= 3; set++) {
        std::string text = colour_lines;
        for (int t = 0; t < sizes[set - 1]; t++) {
            const char *name = tilename(set, t);
            text += "# tile " + std::to_string(t) + " (" + (name ? name : "null") + ")\n{\n";
            for (int y = 0; y < 16; y++) {
                text += "  ";
                for (int x = 0; x < 16; x++)
                    text += static_cast<char>('A' + (t + set + (x ^ y)) % 8);
                text += "\n";
            }
            text += "}\n";
        }
        write_file(dir.file(names[set - 1]), text);
    }
    auto r = run_in(dir.path(), sheetpaint + " all.ppm monsters.txt objects.txt other.txt");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.err, "");
}

TEST(Interop, PamfileReadsTheSheetsSize)
{
    if (!have_program("pamfile"))
        GTEST_SKIP() << "pamfile (netpbm) is not installed";
    ScratchDir dir;
    paint_all_tiles(dir);
    auto r = run_in(dir.path(), "pamfile all.ppm > info.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(dir.file("info.txt")).find("PPM raw, 320 by 1040  maxval 255"),
              std::string::npos)
        << read_file(dir.file("info.txt"));
    // Passed through a real converter, the raster comes back unchanged.
    r = run_in(dir.path(), "pamtopnm all.ppm > again.ppm");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string sheet = read_file(dir.file("all.ppm"));
    const std::string again = read_file(dir.file("again.ppm"));
    ASSERT_GE(again.size(), 320u * 1040 * 3);
    EXPECT_EQ(again.substr(again.size() - 320 * 1040 * 3), sheet.substr(16));
}

TEST(Interop, PillowReadsTheSheetsSizeAndPixels)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ScratchDir dir;
    paint_all_tiles(dir);
    auto r = run_in(dir.path(),
                    python + " -c 'from PIL import Image\n"
                    "im = Image.open(\"all.ppm\")\n"
                    "print(im.format, im.mode, im.size[0], im.size[1])\n"
                    "print(im.getpixel((0, 0)), im.getpixel((319, 1039)), im.getpixel((17, 33)))\n"
                    "open(\"raster\", \"wb\").write(im.tobytes())' > info.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // Tile 0 of monsters (set 1): colour (0 + 1 + 0) % 8 = B at (0, 0);
    // the last tile, other 211 (set 3): (211 + 3 + (15 ^ 15)) % 8 = 6, G;
    // (17, 33) is tile 41 of monsters, row 1, column 1: (41 + 1 + 0) % 8 = 2, C.
    EXPECT_EQ(read_file(dir.file("info.txt")),
              "PPM RGB 320 1040\n(255, 255, 255) (1, 2, 3) (255, 0, 0)\n");
    EXPECT_EQ(read_file(dir.file("raster")), read_file(dir.file("all.ppm")).substr(16));
}

}  // namespace
