// A painted sheet re-saved by outside encoders, each with its own palette
// order, bit depth, interlacing or none, or as truecolour, must cut back
// into exactly the tiles it was painted from: the filler found by its
// pattern in whatever entries it landed, and none of the tiles before it
// taken for filler, not even striped ones in the filler's colours. A case
// whose encoder is missing is skipped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string examples_dir = EXAMPLES_DIR;

// 23 tiles at the default 20 across: 17 filler slots.
constexpr size_t ART_TILES = 23;

// The 16 rows of each tile block of a tile text file.
std::vector<std::vector<std::string>> tile_rows(const std::string &text)
{
    std::vector<std::vector<std::string>> tiles;
    size_t at = text.find("\n{\n");
    while (at != std::string::npos) {
        std::vector<std::string> rows;
        size_t line = at + 3;
        for (int r = 0; r < 16; r++) {
            const size_t end = text.find('\n', line);
            rows.push_back(text.substr(line + 2, 16));  // past the indent
            line = end + 1;
        }
        tiles.push_back(rows);
        at = text.find("\n{\n", line);
    }
    return tiles;
}

// The colour lines of a tile text file, each "K = (r, g, b)".
std::vector<std::string> colour_lines(const std::string &text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size() && text.compare(at, 2, "# ") != 0;) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The colour of a colour line, without its key.
std::string colour_of(const std::string &line)
{
    const size_t open = line.find('(');
    return open == std::string::npos ? "" : line.substr(open);
}

size_t tile_count(const std::string &text)
{
    size_t n = 0;
    for (size_t at = text.find("# tile"); at != std::string::npos; at = text.find("# tile", at + 1))
        n++;
    return n;
}

// The example artwork as one file of ART_TILES tiles, its colour lines
// ordered so that the filler is red and blue, which no encoder's sort puts
// first as it may black and white. With `striped`, tiles 10 and 20 have
// the filler's stripes in columns 0 to 3 and tiles 11 and 21 in all 16
// columns: the last strip holds both, with a tile after them.
std::string art_file(bool striped)
{
    std::vector<std::vector<std::string>> tiles;
    for (const char *set : {"monsters", "objects", "other"})
        for (const auto &t : tile_rows(read_file(examples_dir + "/" + set + ".txt")))
            tiles.push_back(t);
    const std::vector<std::string> lines = colour_lines(read_file(examples_dir + "/monsters.txt"));
    std::string text;
    // E = (200, 40, 30) and K = (70, 110, 230) first; the keys keep their
    // colours, so the tiles are unchanged.
    for (char first : {'E', 'K'})
        for (const std::string &line : lines)
            if (line[0] == first)
                text += line + "\n";
    for (const std::string &line : lines)
        if (line[0] != 'E' && line[0] != 'K')
            text += line + "\n";
    for (size_t t = 0; t < ART_TILES; t++) {
        const int stripe_columns = !striped ? 0 : t == 10 || t == 20 ? 4 : t == 11 || t == 21 ? 16 : 0;
        text += "# tile " + std::to_string(t) + " (art)\n{\n";
        for (std::string row : tiles.at(t)) {
            for (int c = 0; c < stripe_columns; c++)
                row[static_cast<size_t>(c)] = c % 2 ? 'K' : 'E';
            text += "  " + row + "\n";
        }
        text += "}\n";
    }
    return text;
}

// Pillow writes the painted sheet with a palette of its own order: the
// filler's two colours last, odd before even, the rest reversed; and
// checks that the file it wrote keeps that order and every pixel.
const char *reorder_script =
    "import sys\n"
    "from PIL import Image\n"
    "rgb = Image.open('painted.ppm').convert('RGB')\n"
    "w, h = rgb.size\n"
    "filler = [rgb.getpixel((w - 1, h - 1)), rgb.getpixel((w - 2, h - 1))]\n"
    "colours = sorted(c for _, c in rgb.getcolors())\n"
    "palette = [c for c in reversed(colours) if c not in filler] + filler\n"
    "index = {c: i for i, c in enumerate(palette)}\n"
    "im = Image.frombytes('P', rgb.size, bytes(index[p] for p in rgb.getdata()))\n"
    "im.putpalette([v for c in palette for v in c])\n"
    "im.save(sys.argv[1], optimize=False)\n"
    "saved = Image.open(sys.argv[1])\n"
    "table = saved.getpalette()\n"
    "entries = [tuple(table[i:i + 3]) for i in range(0, len(table), 3)]\n"
    "if saved.convert('RGB').tobytes() != rgb.tobytes():\n"
    "    sys.exit('the saved sheet has other pixels')\n"
    "if any(entries.index(c) < 2 for c in filler):\n"
    "    sys.exit('the filler is at entries 0 and 1')\n";

// A command that resaves painted.ppm, .png or .gif as sheet.png or sheet.gif.
using Resave = PeerCommand;

class Resaved : public ::testing::TestWithParam<Resave> {};

TEST_P(Resaved, CutsBackIntoThePaintedTiles)
{
    const Resave &e = GetParam();
    std::string skip;
    const std::string command = with_programs(e.command, e.needs, &skip);
    if (command.empty())
        GTEST_SKIP() << skip;
    const std::string sheet = command.find("sheet.gif") != std::string::npos ? "sheet.gif" : "sheet.png";

    for (bool striped : {false, true}) {
        SCOPED_TRACE(striped ? "striped tiles before the last" : "the example artwork");
        ScratchDir dir;
        const std::string art = art_file(striped);
        write_file(dir.file("art.txt"), art);
        write_file(dir.file("reorder.py"), reorder_script);
        for (const char *painted : {"painted.ppm", "painted.png", "painted.gif"}) {
            auto r = run_in(dir.path(), sheetpaint + " " + painted + " art.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "") << painted;  // no tile is lost to the filler
        }
        auto r = run_in(dir.path(), "(" + command + ")");
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;

        r = run_in(dir.path(), sheetcut + " " + sheet + " cut.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string cut = read_file(dir.file("cut.txt"));
        EXPECT_EQ(tile_count(cut), ART_TILES);
        const std::vector<std::string> lines = colour_lines(cut), original = colour_lines(art);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(colour_of(lines[0]), colour_of(original[0]));
        EXPECT_EQ(colour_of(lines[1]), colour_of(original[1]));
        // Painted again: the same tiles in the same slots, and the same
        // filler, which comes from colour lines 0 and 1.
        r = run_in(dir.path(), sheetpaint + " back.ppm cut.txt");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_file(dir.file("back.ppm")) == read_file(dir.file("painted.ppm")))
            << "the tiles cut differ from those painted";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Resaved,
    ::testing::Values(
        Resave{"sheetpaint_png", {}, "cp painted.png sheet.png"},
        Resave{"sheetpaint_gif", {}, "cp painted.gif sheet.gif"},
        Resave{"pnmtopng", {"pnmtopng"}, "pnmtopng painted.ppm > sheet.png"},
        Resave{"pnmtopng_interlace", {"pnmtopng"}, "pnmtopng -interlace painted.ppm > sheet.png"},
        Resave{"pamtogif", {"pamtogif"}, "pamtogif painted.ppm > sheet.gif"},
        Resave{"pamtogif_interlace", {"pamtogif"}, "pamtogif -interlace painted.ppm > sheet.gif"},
        Resave{"ImageMagick_PNG8", {}, "{im} painted.ppm PNG8:sheet.png"},
        Resave{"ImageMagick_GIF", {}, "{im} painted.ppm sheet.gif"},
        Resave{"optipng", {"optipng"}, "optipng -quiet -o2 -out sheet.png painted.png"},
        Resave{"Pillow_reordered_palette_png", {}, "{python} reorder.py sheet.png"},
        Resave{"Pillow_reordered_palette_gif", {}, "{python} reorder.py sheet.gif"},
        Resave{"Pillow_RGB", {},
               "{python} -c \"from PIL import Image; Image.open('painted.ppm').save('sheet.png')\""},
        Resave{"Pillow_RGBA", {},
               "{python} -c \"from PIL import Image; "
               "Image.open('painted.ppm').convert('RGBA').save('sheet.png')\""},
        Resave{"ImageMagick_PNG24", {}, "{im} painted.ppm PNG24:sheet.png"}),
    [](const ::testing::TestParamInfo<Resave> &info) { return std::string(info.param.label); });

}  // namespace
