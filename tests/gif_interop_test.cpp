// sheetcut against real GIF and PNG encoders: sheets written by pamtogif,
// ImageMagick, gifsicle and Pillow, plain and interlaced, must cut into
// exactly the pixels giftopnm decodes, and PNGs from Pillow, pnmtopng,
// ImageMagick and optipng exactly the pixels pngtopnm decodes, full
// 256-entry palettes of both included; and the example tile files must
// come back byte for byte from text, sheet and GIF. A case whose encoder
// is missing is skipped (the CI script installs them all).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gifbuild.h"
#include "testutil.h"
#include "tilemap.h"
#include "tools.h"

using namespace testutil;

namespace {

const std::string examples_dir = EXAMPLES_DIR;

constexpr int SHEET_ACROSS = 20;  // tiles
constexpr int SHEET_DOWN = 6;
constexpr int SHEET_W = SHEET_ACROSS * 16;
constexpr int SHEET_H = SHEET_DOWN * 16;

// --- test sheets ------------------------------------------------------------

// A palette sheet: one index byte per pixel, row by row, and its colours.
struct Sheet {
    std::string palette;  // red, green, blue per entry
    std::string index;
    std::string ppm() const
    {
        std::string out =
            "P6\n" + std::to_string(SHEET_W) + " " + std::to_string(SHEET_H) + "\n255\n";
        for (char i : index)
            out += palette.substr(3 * static_cast<unsigned char>(i), 3);
        return out;
    }
};

// Blocky artwork over `colours` distinct colours: each tile a grid of 4 x 4
// (every third tile 2 x 2) blocks with a staircase of 2 x 2 blocks in a
// second colour, its position and colours varying from tile to tile.
Sheet make_sheet(int colours)
{
    Sheet s;
    for (int i = 0; i < colours; i++) {
        s.palette += static_cast<char>((i * 37 + 11) % 256);
        s.palette += static_cast<char>((i * 101 + 60) % 256);
        s.palette += static_cast<char>(255 - i * 8);  // keeps the colours distinct
    }
    for (int y = 0; y < SHEET_H; y++)
        for (int x = 0; x < SHEET_W; x++) {
            const int t = (y / 16) * SHEET_ACROSS + x / 16;
            const int tx = x % 16, ty = y % 16;
            const int block = t % 3 == 0 ? 2 : 4;
            int k = (t * 5 + tx / block + (ty / block) * 3) % colours;
            if (tx / 2 == ty / 2 + t % 4)
                k = (k + 1 + t % (colours - 1)) % colours;  // never k itself
            s.index += static_cast<char>(k);
        }
    return s;
}

// Whether tile t could pass for the filler that ends a sheet, whatever
// order an encoder gives the colours: columns 0 to 3 alternate two colours
// in every row.
bool looks_like_filler(const Sheet &s, int t)
{
    for (int ty = 0; ty < 16; ty++) {
        const size_t row = static_cast<size_t>(((t / SHEET_ACROSS) * 16 + ty) * SHEET_W +
                                               (t % SHEET_ACROSS) * 16);
        const char *px = &s.index[row];
        if (px[0] != px[2] || px[1] != px[3] || px[0] == px[1])
            return false;
    }
    return true;
}

// --- PPM and GIF facts --------------------------------------------------------

struct Raster {
    bool ok = false;
    int width = 0, height = 0;
    std::string rgb;
};

// A binary PPM of maxval 255: header fields separated by whitespace, with
// comments allowed, one whitespace byte, then the raster.
Raster parse_ppm(const std::string &bytes)
{
    Raster r;
    if (bytes.compare(0, 2, "P6") != 0)
        return r;
    size_t pos = 2;
    int fields[3];
    for (int &field : fields) {
        for (;;) {
            while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
                pos++;
            if (pos < bytes.size() && bytes[pos] == '#')
                pos = bytes.find('\n', pos);
            else
                break;
        }
        if (pos >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[pos])))
            return r;
        field = 0;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
            field = field * 10 + (bytes[pos++] - '0');
    }
    if (fields[2] != 255 || pos >= bytes.size())
        return r;
    r.width = fields[0];
    r.height = fields[1];
    r.rgb = bytes.substr(pos + 1);
    r.ok = r.rgb.size() == static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3;
    return r;
}

// Same size and pixels; otherwise the first pixel that differs.
::testing::AssertionResult same_pixels(const Raster &got, const Raster &want)
{
    if (!got.ok || !want.ok)
        return ::testing::AssertionFailure() << "not a whole P6 raster";
    if (got.width != want.width || got.height != want.height)
        return ::testing::AssertionFailure() << got.width << " x " << got.height << " instead of "
                                             << want.width << " x " << want.height;
    for (size_t i = 0; i < got.rgb.size(); i += 3)
        if (got.rgb.compare(i, 3, want.rgb, i, 3) != 0) {
            auto colour = [](const std::string &s, size_t at) {
                return "(" + std::to_string(static_cast<unsigned char>(s[at])) + ", " +
                       std::to_string(static_cast<unsigned char>(s[at + 1])) + ", " +
                       std::to_string(static_cast<unsigned char>(s[at + 2])) + ")";
            };
            const size_t px = i / 3, w = static_cast<size_t>(got.width);
            return ::testing::AssertionFailure()
                   << "pixel (" << px % w << ", " << px / w << ") is " << colour(got.rgb, i)
                   << ", expected " << colour(want.rgb, i);
        }
    return ::testing::AssertionSuccess();
}

// The interlace flag of a GIF's first image; -1 when no image descriptor
// is found.
int gif_interlaced(const std::string &gif)
{
    if (gif.size() < 13)
        return -1;
    const unsigned char packed = static_cast<unsigned char>(gif[10]);
    size_t pos = 13 + ((packed & 0x80) ? 3u * (2u << (packed & 7)) : 0u);
    while (pos < gif.size() && gif[pos] == '!') {
        pos += 2;  // introducer and label, then sub-blocks up to a count of 0
        while (pos < gif.size() && gif[pos] != 0)
            pos += 1 + static_cast<unsigned char>(gif[pos]);
        pos++;
    }
    if (pos + 10 > gif.size() || gif[pos] != ',')
        return -1;
    return (static_cast<unsigned char>(gif[pos + 9]) & 0x40) ? 1 : 0;
}

// --- outside programs ---------------------------------------------------------

// Pillow writes sheet.gif from sheet.idx and sheet.pal; argument 1 turns
// interlacing on (Pillow's own default), 0 off.
const char *pillow_sheet_script =
    "import sys\n"
    "from PIL import Image\n"
    "w, h = int(sys.argv[1]), int(sys.argv[2])\n"
    "im = Image.frombytes('P', (w, h), open('sheet.idx', 'rb').read())\n"
    "im.putpalette(open('sheet.pal', 'rb').read())\n"
    "im.save('sheet.gif', optimize=False, interlace=sys.argv[3] == '1')\n";

// Pillow turns a painted sheet into a GIF whose colour table is the tile
// text file's colour lines in their order: txt ppm gif interlace.
const char *pillow_text_script =
    "import re, sys\n"
    "from PIL import Image\n"
    "palette = []\n"
    "for line in open(sys.argv[1]):\n"
    "    m = re.match(r'\\S\\s*=\\s*\\(\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)\\)', line)\n"
    "    if not m:\n"
    "        break\n"
    "    palette.append(tuple(int(v) for v in m.groups()))\n"
    "index = {}\n"
    "for i, c in enumerate(palette):\n"
    "    index.setdefault(c, i)\n"
    "rgb = Image.open(sys.argv[2]).convert('RGB')\n"
    "im = Image.frombytes('P', rgb.size, bytes(index[p] for p in rgb.getdata()))\n"
    "im.putpalette([v for c in palette for v in c])\n"
    "im.save(sys.argv[3], optimize=False, interlace=sys.argv[4] == '1')\n";

// --- sheets from outside encoders -------------------------------------------

// A command that writes sheet.gif or sheet.png from sheet.ppm (or .idx and
// .pal), and whether what it writes is interlaced.
struct Encoder : PeerCommand {
    Encoder(const char *label, std::vector<std::string> needs, std::string command, bool interlaced)
        : PeerCommand{label, std::move(needs), std::move(command)}, interlaced(interlaced)
    {
    }
    bool interlaced;
};

void PrintTo(const Encoder &e, std::ostream *os)
{
    PrintTo(static_cast<const PeerCommand &>(e), os);
}

// The encoder's command as with_programs gives it, `decoders` (the
// reference's netpbm programs) needed too.
std::string encoder_command(const Encoder &e, std::initializer_list<const char *> decoders, std::string *skip)
{
    std::vector<std::string> needs = e.needs;
    needs.insert(needs.end(), decoders.begin(), decoders.end());
    return with_programs(e.command, needs, skip);
}

// Writes the sheet as the encoders read it: sheet.ppm, its indexes
// sheet.idx and palette sheet.pal, and the Pillow script `script` as
// `script_name`.
void write_sheet(const ScratchDir &dir, const Sheet &sheet, const char *script_name, const char *script)
{
    write_file(dir.file("sheet.ppm"), sheet.ppm());
    write_file(dir.file("sheet.idx"), sheet.index);
    write_file(dir.file("sheet.pal"), sheet.palette);
    write_file(dir.file(script_name), script);
}

// Cuts `image` in `dir` into out.txt, which must go without a word, and
// paints that into back.ppm: its pixels must be `ref`'s. `paint_err`, if
// given, gets what the painting said.
void cut_and_paint_back(const ScratchDir &dir, const std::string &image, const Raster &ref,
                        std::string *paint_err = nullptr)
{
    auto r = run_in(dir.path(), sheetcut + " " + image + " out.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = run_in(dir.path(), sheetpaint + " -w 20 back.ppm out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    if (paint_err)
        *paint_err = r.err;
    EXPECT_TRUE(same_pixels(parse_ppm(read_file(dir.file("back.ppm"))), ref));
}

class GifEncoder : public ::testing::TestWithParam<Encoder> {};

TEST_P(GifEncoder, SheetcutCutsTheSamePixelsGiftopnmDecodes)
{
    const Encoder &e = GetParam();
    std::string skip;
    const std::string command = encoder_command(e, {"giftopnm"}, &skip);
    if (command.empty())
        GTEST_SKIP() << skip;

    for (int colours : {2, 4, 16, 32}) {
        SCOPED_TRACE(std::to_string(colours) + " colours");
        const Sheet sheet = make_sheet(colours);
        for (int t = 0; t < SHEET_ACROSS * SHEET_DOWN; t++)
            ASSERT_FALSE(looks_like_filler(sheet, t)) << "tile " << t;
        ScratchDir dir;
        write_sheet(dir, sheet, "sheet.py", pillow_sheet_script);

        // In a subshell, so that every step's messages are captured.
        auto r = run_in(dir.path(), "(" + command + ")");
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        const std::string gif = read_file(dir.file("sheet.gif"));
        EXPECT_EQ(gif_interlaced(gif), e.interlaced ? 1 : 0);
        r = run_in(dir.path(), "giftopnm sheet.gif > ref.ppm");
        ASSERT_EQ(r.status, 0) << r.err;
        const Raster ref = parse_ppm(read_file(dir.file("ref.ppm")));
        // The encoder kept every pixel; otherwise the sheet proves nothing.
        ASSERT_TRUE(same_pixels(ref, parse_ppm(sheet.ppm())));

        std::string paint_err;
        ASSERT_NO_FATAL_FAILURE(cut_and_paint_back(dir, "sheet.gif", ref, &paint_err));
        EXPECT_EQ(paint_err, "");
    }
}

const std::string pillow = "{python} sheet.py " + std::to_string(SHEET_W) + " " +
                           std::to_string(SHEET_H);

INSTANTIATE_TEST_SUITE_P(
    Encoders, GifEncoder,
    ::testing::Values(
        Encoder{"pamtogif", {"pamtogif"}, "pamtogif sheet.ppm > sheet.gif", false},
        Encoder{"pamtogif_interlace", {"pamtogif"}, "pamtogif -interlace sheet.ppm > sheet.gif",
                true},
        Encoder{"ImageMagick", {}, "{im} sheet.ppm sheet.gif", false},
        Encoder{"ImageMagick_interlace", {}, "{im} sheet.ppm -interlace GIF sheet.gif", true},
        Encoder{"gifsicle_no_interlace", {"pamtogif", "gifsicle"},
                "pamtogif -interlace sheet.ppm > in.gif && "
                "gifsicle --no-interlace in.gif > sheet.gif",
                false},
        Encoder{"gifsicle_interlace", {"pamtogif", "gifsicle"},
                "pamtogif sheet.ppm > in.gif && gifsicle -i in.gif > sheet.gif", true},
        Encoder{"gifsicle_O3", {"pamtogif", "gifsicle"},
                "pamtogif sheet.ppm > in.gif && gifsicle -O3 in.gif > sheet.gif", false},
        Encoder{"Pillow", {}, pillow + " 0", false},
        Encoder{"Pillow_interlace", {}, pillow + " 1", true}),
    [](const ::testing::TestParamInfo<Encoder> &info) { return std::string(info.param.label); });

// --- PNG sheets from outside encoders ----------------------------------------

// Pillow writes sheet.png from sheet.ppm (RGB, RGBA) or from sheet.idx and
// sheet.pal (P, its palette padded to 256 entries when asked): mode,
// optimize (0 or 1), pad (0 or 1).
const char *pillow_png_script =
    "import sys\n"
    "from PIL import Image\n"
    "mode, optimize, pad = sys.argv[1], sys.argv[2] == '1', sys.argv[3] == '1'\n"
    "if mode == 'P':\n"
    "    rgb = Image.open('sheet.ppm')\n"
    "    im = Image.frombytes('P', rgb.size, open('sheet.idx', 'rb').read())\n"
    "    palette = open('sheet.pal', 'rb').read()\n"
    "    if pad:\n"
    "        palette += bytes(range(256)) * 3\n"
    "        palette = palette[:768]\n"
    "    im.putpalette(palette)\n"
    "else:\n"
    "    im = Image.open('sheet.ppm').convert(mode)\n"
    "im.save(sys.argv[4] if len(sys.argv) > 4 else 'sheet.png', optimize=optimize)\n";

class PngEncoder : public ::testing::TestWithParam<Encoder> {};

// pngtopnm's pixels at 8 bits a sample, as PPM: a 16-bit PNG decodes to
// maxval 65535, a grey one to PGM. In a subshell: the run's standard
// input redirection would otherwise replace the last command's pipe.
const char *png_reference = "(pngtopnm sheet.png | ppmtoppm | pamdepth 255) > ref.ppm";

TEST_P(PngEncoder, SheetcutCutsTheSamePixelsPngtopnmDecodes)
{
    const Encoder &e = GetParam();
    std::string skip;
    const std::string command = encoder_command(e, {"pngtopnm", "ppmtoppm", "pamdepth"}, &skip);
    if (command.empty())
        GTEST_SKIP() << skip;

    for (int colours : {2, 4, 16, 32}) {
        SCOPED_TRACE(std::to_string(colours) + " colours");
        const Sheet sheet = make_sheet(colours);
        ScratchDir dir;
        write_sheet(dir, sheet, "png.py", pillow_png_script);

        auto r = run_in(dir.path(), "(" + command + ")");
        ASSERT_EQ(r.status, 0) << command << ": " << r.err;
        const std::string png = read_file(dir.file("sheet.png"));
        ASSERT_EQ(png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)), 0);
        if (std::string(e.label).find("256") != std::string::npos) {
            const size_t plte = png.find("PLTE");
            ASSERT_NE(plte, std::string::npos);
            EXPECT_EQ(png.compare(plte - 4, 4, std::string("\0\0\x03\0", 4)), 0) << "no PLTE of 256";
        }
        // The interlace method, byte 12 of IHDR's data.
        EXPECT_EQ(png.size() > 28 ? png[28] : -1, e.interlaced ? 1 : 0);
        r = run_in(dir.path(), png_reference);
        ASSERT_EQ(r.status, 0) << r.err;
        const Raster ref = parse_ppm(read_file(dir.file("ref.ppm")));
        ASSERT_TRUE(same_pixels(ref, parse_ppm(sheet.ppm())));

        ASSERT_NO_FATAL_FAILURE(cut_and_paint_back(dir, "sheet.png", ref));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, PngEncoder,
    ::testing::Values(
        Encoder{"Pillow_P", {}, "{python} png.py P 0 0", false},
        Encoder{"Pillow_P_optimize", {}, "{python} png.py P 1 0", false},
        Encoder{"Pillow_P_256_entries", {}, "{python} png.py P 0 1", false},
        Encoder{"Pillow_RGB", {}, "{python} png.py RGB 0 0", false},
        Encoder{"Pillow_RGB_optimize", {}, "{python} png.py RGB 1 0", false},
        Encoder{"Pillow_RGBA", {}, "{python} png.py RGBA 0 0", false},
        Encoder{"Pillow_RGBA_optimize", {}, "{python} png.py RGBA 1 0", false},
        Encoder{"pnmtopng", {"pnmtopng"}, "pnmtopng sheet.ppm > sheet.png", false},
        Encoder{"pnmtopng_interlace", {"pnmtopng"}, "pnmtopng -interlace sheet.ppm > sheet.png",
                true},
        Encoder{"pnmtopng_force", {"pnmtopng"}, "pnmtopng -force sheet.ppm > sheet.png", false},
        Encoder{"ImageMagick_PNG8", {}, "{im} sheet.ppm PNG8:sheet.png", false},
        Encoder{"ImageMagick_PNG24", {}, "{im} sheet.ppm PNG24:sheet.png", false},
        Encoder{"ImageMagick_PNG48", {}, "{im} sheet.ppm PNG48:sheet.png", false},
        Encoder{"ImageMagick_PNG24_interlace", {}, "{im} sheet.ppm -interlace PNG PNG24:sheet.png",
                true},
        Encoder{"optipng", {"pnmtopng", "optipng"},
                "pnmtopng -force sheet.ppm > in.png && optipng -quiet -o2 -out sheet.png in.png",
                false}),
    [](const ::testing::TestParamInfo<Encoder> &info) { return std::string(info.param.label); });

// A GIF whose colour table has 256 entries, whatever the sheet uses.
TEST(GifPeers, AFull256EntryColourTableCutsIntoTheColoursUsed)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    if (!have_program("giftopnm"))
        GTEST_SKIP() << "giftopnm (netpbm) is not installed";
    const Sheet sheet = make_sheet(16);
    ScratchDir dir;
    write_sheet(dir, sheet, "png.py", pillow_png_script);
    auto r = run_in(dir.path(), python + " png.py P 0 1 sheet.gif");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string gif = read_file(dir.file("sheet.gif"));
    ASSERT_GT(gif.size(), 13u);
    ASSERT_EQ(static_cast<unsigned char>(gif[10]) & 0x87, 0x87) << "no global table of 256";
    r = run_in(dir.path(), "giftopnm sheet.gif > ref.ppm && " + sheetcut + " sheet.gif out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run_in(dir.path(), sheetpaint + " -w 20 back.ppm out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_pixels(parse_ppm(read_file(dir.file("back.ppm"))),
                            parse_ppm(read_file(dir.file("ref.ppm")))));
}

const char *const sets[] = {"monsters", "objects", "other"};

// A painted sheet whose last strip has filler slots, saved as truecolour
// by the encoders: no colour table says which colours are the filler's,
// yet the slots must not come back as tiles.
TEST(PngRoundTrip, TruecolourResavesOfAPaintedSheetEndAtItsFiller)
{
    // Each writes sheet.png from painted.ppm.
    const PeerCommand resaves[] = {
        {"Pillow RGB", {}, "{python} -c \"from PIL import Image; "
                           "Image.open('painted.ppm').save('sheet.png')\""},
        {"Pillow RGBA", {}, "{python} -c \"from PIL import Image; "
                            "Image.open('painted.ppm').convert('RGBA').save('sheet.png', optimize=True)\""},
        {"pnmtopng -force", {"pnmtopng"}, "pnmtopng -force painted.ppm > sheet.png"},
        {"pnmtopng -force -interlace", {"pnmtopng"}, "pnmtopng -force -interlace painted.ppm > sheet.png"},
        {"ImageMagick PNG24", {}, "{im} painted.ppm PNG24:sheet.png"},
        {"ImageMagick PNG48", {}, "{im} painted.ppm PNG48:sheet.png"},
    };
    for (const PeerCommand &e : resaves) {
        SCOPED_TRACE(e.label);
        std::string skip;
        const std::string command = with_programs(e.command, e.needs, &skip);
        if (command.empty()) {
            std::printf("skipped %s: %s\n", e.label, skip.c_str());
            continue;
        }
        for (const char *set : sets) {
            SCOPED_TRACE(set);
            ScratchDir dir;
            const std::string txt = std::string(set) + ".txt";
            const std::string original = read_file(examples_dir + "/" + txt);
            write_file(dir.file(txt), original);
            // Eight tiles a strip: the last strip of ten or twenty tiles
            // is part filler.
            auto r = run_in(dir.path(), sheetpaint + " -w 8 painted.ppm " + txt);
            ASSERT_EQ(r.status, 0) << r.err;
            r = run_in(dir.path(), "(" + command + ")");
            ASSERT_EQ(r.status, 0) << r.err;
            r = run_in(dir.path(), sheetcut + " sheet.png cut.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string cut = read_file(dir.file("cut.txt"));
            auto tiles = [](const std::string &t) {
                size_t n = 0;
                for (size_t at = t.find("# tile"); at != std::string::npos; at = t.find("# tile", at + 1))
                    n++;
                return n;
            };
            EXPECT_EQ(tiles(cut), tiles(original));
            r = run_in(dir.path(), sheetpaint + " -w 8 again.ppm cut.txt");
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(read_file(dir.file("again.ppm")), read_file(dir.file("painted.ppm")));
        }
    }
}

// --- tile text, sheet, GIF and back -----------------------------------------

// Paints each example file into a sheet of its own, has Pillow write it as
// a GIF in the file's colour order, and cuts all three back with sheetcut's
// default file names in a fresh directory.
void round_trip_examples(bool interlace)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ScratchDir work, cut;
    write_file(work.file("text.py"), pillow_text_script);
    for (const char *set : sets) {
        SCOPED_TRACE(set);
        const std::string txt = std::string(set) + ".txt", gif = std::string(set) + ".gif";
        write_file(work.file(txt), read_file(examples_dir + "/" + txt));
        auto r = run_in(work.path(), sheetpaint + " sheet.ppm " + txt);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.err, "");
        r = run_in(work.path(), python + " text.py " + txt + " sheet.ppm " + gif + " " +
                                    (interlace ? "1" : "0"));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = read_file(work.file(gif));
        ASSERT_EQ(gif_interlaced(bytes), interlace ? 1 : 0);
        write_file(cut.file(gif), bytes);
    }
    auto r = run_in(cut.path(), sheetcut);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char *set : sets) {
        SCOPED_TRACE(set);
        const std::string txt = std::string(set) + ".txt";
        EXPECT_EQ(read_file(cut.file(txt)), read_file(examples_dir + "/" + txt));
    }
}

TEST(GifRoundTrip, GivesBackTheExampleFilesByteForByte)
{
    round_trip_examples(false);
}

TEST(GifRoundTrip, GivesBackTheExampleFilesFromInterlacedGifs)
{
    round_trip_examples(true);
}

// Three colours make a GIF colour table of four: the colour lines gain the
// padding entry, and the tiles and their names come back unchanged.
TEST(GifRoundTrip, KeepsTilesAndNamesWhenTheColourTableIsPadded)
{
    const std::string python = python_with_pillow();
    if (python.empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    const std::string colour_lines = "A = (200, 30, 40)\nB = (10, 120, 250)\nC = (240, 240, 200)\n";
    std::string tiles;
    for (int t = 0; t < 7; t++) {
        tiles += "# tile " + std::to_string(t) + " (" + tilename(1, t).c_str() + ")\n{\n";
        for (int y = 0; y < 16; y++) {
            tiles += "  ";
            for (int x = 0; x < 16; x++)
                tiles += static_cast<char>('A' + (t + x / 4 + (y / 2) * (x < 8 ? 1 : 2)) % 3);
            tiles += "\n";
        }
        tiles += "}\n";
    }
    ScratchDir work, cut;
    write_file(work.file("monsters.txt"), colour_lines + tiles);
    write_file(work.file("text.py"), pillow_text_script);
    auto r = run_in(work.path(), sheetpaint + " sheet.ppm monsters.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    r = run_in(work.path(), python + " text.py monsters.txt sheet.ppm monsters.gif 0");
    ASSERT_EQ(r.status, 0) << r.err;
    write_file(cut.file("monsters.gif"), read_file(work.file("monsters.gif")));

    r = run_in(cut.path(), sheetcut + " monsters.gif monsters.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string text = read_file(cut.file("monsters.txt"));
    ASSERT_EQ(text.compare(0, colour_lines.size(), colour_lines), 0) << text;
    const size_t padding_end = text.find('\n', colour_lines.size()) + 1;
    EXPECT_EQ(text.compare(colour_lines.size(), 5, "D = ("), 0) << text;
    EXPECT_EQ(text.substr(padding_end), tiles);

    r = run_in(cut.path(), sheetpaint + " again.ppm monsters.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(cut.file("again.ppm")), read_file(work.file("sheet.ppm")));
}

// Minimum code size 1, below the 2 that GIF asks of a two-colour table:
// the codes grow a bit wider after the second code, as giftopnm reads them
// (giflib already after the first). A run at the start puts the case the
// two readings part on: the entry that the first code made, sent next.
TEST(GifPeers, AGifOfMinimumCodeSize1CutsIntoWhatGiftopnmDecodes)
{
    namespace gb = gifbuild;
    if (!have_program("giftopnm"))
        GTEST_SKIP() << "giftopnm (netpbm) is not installed";
    const int width = 64, height = 32;
    std::vector<uint8_t> pixels(static_cast<size_t>(width * height), 0);
    uint32_t seed = 7;
    for (size_t i = 40; i < pixels.size(); i++) {
        seed = seed * 1664525u + 1013904223u;
        pixels[i] = static_cast<uint8_t>(seed >> 31);
    }
    const std::vector<gb::rgb> two = {{200, 40, 40}, {20, 40, 200}};
    ScratchDir dir({{"sheet.gif", gb::header() + gb::screen(width, height, 0x80 | gb::table_bits(2)) +
                                      gb::colour_table(two) + gb::descriptor(width, height, 0) + '\x01' +
                                      gb::sub_blocks(gb::pack(gb::lzw(pixels, 1))) + ";"}});
    auto r = run_in(dir.path(), "giftopnm sheet.gif > ref.ppm && " + sheetcut + " sheet.gif out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = run_in(dir.path(), sheetpaint + " -w 4 back.ppm out.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(same_pixels(parse_ppm(read_file(dir.file("back.ppm"))),
                            parse_ppm(read_file(dir.file("ref.ppm")))));
}

// giftopnm as a second opinion on broken GIFs: every sheet that sheetcut
// now refuses because pixels are missing or have no colour, giftopnm
// refuses too (and the encoder suite above shows that it accepts every
// sheet that sheetcut accepts).
TEST(GifPeers, GiftopnmRefusesTheBrokenGifsSheetcutRefuses)
{
    namespace gb = gifbuild;
    if (!have_program("giftopnm"))
        GTEST_SKIP() << "giftopnm (netpbm) is not installed";
    const Sheet sheet = make_sheet(16);
    std::vector<gb::rgb> colours;
    for (size_t i = 0; i < sheet.palette.size(); i += 3)
        colours.push_back({static_cast<unsigned char>(sheet.palette[i]),
                           static_cast<unsigned char>(sheet.palette[i + 1]),
                           static_cast<unsigned char>(sheet.palette[i + 2])});
    const std::vector<uint8_t> pixels(sheet.index.begin(), sheet.index.end());
    const std::string incomplete = "gif file in.gif ends before its image is complete\n";

    struct Broken {
        std::string label;
        std::string gif;
        std::string last_line;  // of sheetcut's messages
    };
    std::vector<Broken> cases;
    for (bool interlaced : {false, true}) {
        const std::string whole = gb::gif(SHEET_W, SHEET_H, colours, pixels, interlaced);
        const size_t data = whole.size() - 1 - gb::sub_blocks(gb::pack(gb::lzw(
                                                   interlaced ? gb::interlace(pixels, SHEET_W, SHEET_H)
                                                              : pixels,
                                                   4)))
                                                   .size();
        for (int third = 1; third <= 2; third++)
            cases.push_back({std::string(interlaced ? "interlaced" : "plain") + ", cut at " +
                                 std::to_string(third) + "/3 of its data",
                             whole.substr(0, data + (whole.size() - data) * static_cast<size_t>(third) / 3),
                             incomplete});
    }
    // The end code after half the pixels: "not enough raster data".
    const std::vector<uint8_t> half(pixels.begin(), pixels.begin() + static_cast<long>(pixels.size() / 2));
    cases.push_back({"an early end code",
                     gb::header() + gb::screen(SHEET_W, SHEET_H, 0x80 | gb::table_bits(16)) +
                         gb::colour_table(colours) + gb::descriptor(SHEET_W, SHEET_H, 0) + '\x04' +
                         gb::sub_blocks(gb::pack(gb::lzw(half, 4))) + ";",
                     incomplete});
    // Indexes 4 to 7 of a table of four (none of them black, the colour
    // that entries past a run's first table hold): the first of them in
    // the data is told.
    std::vector<uint8_t> beyond = pixels;
    for (uint8_t &v : beyond)
        v = static_cast<uint8_t>(v % 8);
    const std::vector<gb::rgb> four = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    const int first_beyond = *std::find_if(beyond.begin(), beyond.end(), [](uint8_t v) { return v >= 4; });
    cases.push_back({"indexes beyond the colour table",
                     gb::header() + gb::screen(SHEET_W, SHEET_H, 0x81) + gb::colour_table(four) +
                         gb::descriptor(SHEET_W, SHEET_H, 0) + '\x03' +
                         gb::sub_blocks(gb::pack(gb::lzw(beyond, 3))) + ";",
                     "gif file in.gif has pixels of colour index " + std::to_string(first_beyond) +
                         ", beyond its table of 4\n"});

    for (const Broken &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"in.gif", c.gif}});
        auto r = run_in(dir.path(), sheetcut + " in.gif out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.size() >= c.last_line.size() &&
                    r.err.compare(r.err.size() - c.last_line.size(), std::string::npos, c.last_line) == 0)
            << r.err;
        EXPECT_FALSE(file_exists(dir.file("out.txt")));
        r = run_in(dir.path(), "giftopnm in.gif > ref.ppm");
        EXPECT_NE(r.status, 0) << "giftopnm accepted it";
    }
}

}  // namespace
