// sheetpaint writing the files where palettes and maps are made: a palette
// (.gpl, .pal, .hex) read back by Pillow's GIMP palette reader and by the
// parsers here, and held to the palette of the PNG sheet painted from the
// same files; a Tiled tileset rendered by Tiled's own tmxrasterizer, and a
// JSON atlas whose frames Pillow cuts from its PNG, both held to the
// tiles of the text files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

using colours = std::vector<std::string>;  // "rrggbb" each

// A tile text file of a colour line for each of `rgb` (keys used again
// past 62) and `tiles` tiles over its first colours.
std::string tile_text(const colours &rgb, int tiles)
{
    std::string text;
    for (size_t i = 0; i < rgb.size(); i++) {
        const unsigned v = static_cast<unsigned>(std::stoul(rgb[i], nullptr, 16));
        text += std::string(1, keys[i % 62]) + " = (" + std::to_string(v >> 16) + ", " +
                std::to_string(v >> 8 & 255) + ", " + std::to_string(v & 255) + ")\n";
    }
    const size_t usable = rgb.size() < 62 ? rgb.size() : 62;
    for (int t = 0; t < tiles; t++) {
        text += "# tile " + std::to_string(t) + " (x)\n{\n";
        for (int y = 0; y < 16; y++)
            text += "  " + std::string(16, keys[static_cast<size_t>(t + y) % usable]) + "\n";
        text += "}\n";
    }
    return text;
}

std::string hex_of(unsigned char r, unsigned char g, unsigned char b)
{
    char text[7];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

// The PLTE chunk's entries of a PNG.
colours png_palette(const std::string &png)
{
    colours out;
    for (size_t at = 8; at + 8 <= png.size();) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(png[i]); };
        const size_t length = size_t{byte(at)} << 24 | size_t{byte(at + 1)} << 16 |
                              size_t{byte(at + 2)} << 8 | byte(at + 3);
        if (png.compare(at + 4, 4, "PLTE") == 0)
            for (size_t i = 0; i + 3 <= length; i += 3)
                out.push_back(hex_of(byte(at + 8 + i), byte(at + 9 + i), byte(at + 10 + i)));
        at += 12 + length;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string &text, const std::string &end)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t next = text.find(end, at);
        EXPECT_NE(next, std::string::npos) << "a line without its end";
        if (next == std::string::npos)
            break;
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

// JASC-PAL: the header, the version, the count, then "r g b" lines; CR LF
// ends every line.
colours parse_pal(const std::string &text)
{
    const std::vector<std::string> lines = lines_of(text, "\r\n");
    EXPECT_GE(lines.size(), 3u);
    if (lines.size() < 3)
        return {};
    EXPECT_EQ(lines[0], "JASC-PAL");
    EXPECT_EQ(lines[1], "0100");
    EXPECT_EQ(std::stoul(lines[2]), lines.size() - 3);
    colours out;
    for (size_t i = 3; i < lines.size(); i++) {
        std::istringstream in(lines[i]);
        int r = -1, g = -1, b = -1;
        std::string rest;
        in >> r >> g >> b;
        EXPECT_TRUE(in && !(in >> rest)) << lines[i];
        EXPECT_TRUE(r >= 0 && r < 256 && g >= 0 && g < 256 && b >= 0 && b < 256) << lines[i];
        out.push_back(hex_of(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                             static_cast<unsigned char>(b)));
    }
    return out;
}

colours parse_hex(const std::string &text)
{
    colours out;
    for (const std::string &line : lines_of(text, "\n")) {
        EXPECT_EQ(line.size(), 6u) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos) << line;
        out.push_back(line);
    }
    return out;
}

// The colours and names of a .gpl as Pillow's GimpPaletteFile reads it,
// which refuses a line over 100 bytes. Before Pillow 10 its entries count
// the header's lines too: the colours begin at the first entry of a
// colour line.
const char gpl_script[] = R"(import re, sys
from PIL.GimpPaletteFile import GimpPaletteFile
with open(sys.argv[1], 'rb') as f:
    palette, mode = GimpPaletteFile(f).getpalette()
with open(sys.argv[1], 'rb') as f:
    lines = f.read().split(b'\n')[1:-1]
headers = sum(1 for l in lines if re.match(rb'\w+:|#', l))
colours = [l for l in lines if not re.match(rb'\w+:|#', l)]
first = headers if palette[0:3] != bytes(int(v) for v in colours[0].split()[:3]) else 0
for i, line in enumerate(colours):
    e = palette[(first + i) * 3:(first + i) * 3 + 3]
    name = line.split(b'\t', 1)[1] if b'\t' in line else b''
    sys.stdout.buffer.write(e.hex().encode() + b' ' + name + b'\n')
)";

struct gpl_entry {
    std::string rgb, name;
};

std::vector<gpl_entry> read_gpl_with_pillow(const ScratchDir &dir, const std::string &name)
{
    write_file(dir.file("gpl.py"), gpl_script);
    const std::string python = python_with_pillow();
    auto r = run_in(dir.path(), python + " gpl.py " + quote(name) + " > gpl.out");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<gpl_entry> out;
    for (const std::string &line : lines_of(read_file(dir.file("gpl.out")), "\n"))
        out.push_back({line.substr(0, 6), line.size() > 7 ? line.substr(7) : ""});
    return out;
}

colours rgb_of(const std::vector<gpl_entry> &entries)
{
    colours out;
    for (const gpl_entry &e : entries)
        out.push_back(e.rgb);
    return out;
}

// Two files that share colours, in another order, with a tile short of a
// full strip: the PNG's palette has the filler's two first.
struct palette_fixture {
    ScratchDir dir;
    palette_fixture()
    {
        write_file(dir.file("heroes.txt"), tile_text({"102030", "ffffff", "00ff00", "405060"}, 3));
        write_file(dir.file("items.txt"), tile_text({"00ff00", "102030", "abcdef"}, 2));
    }
    std::string files() const { return " heroes.txt items.txt"; }
};

TEST(Palette, EachFormatHoldsThePngSheetsPaletteInOrder)
{
    palette_fixture f;
    auto r = run_in(f.dir.path(), sheetpaint + " -w 4 sheet.png" + f.files());
    ASSERT_EQ(r.status, 0) << r.err;
    const colours expected = png_palette(read_file(f.dir.file("sheet.png")));
    ASSERT_EQ(expected.size(), 5u);

    for (const std::string name : {"tiles.gpl", "tiles.PAL", "tiles.hex"}) {
        SCOPED_TRACE(name);
        r = run_in(f.dir.path(), sheetpaint + " -w 4 " + name + f.files());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string text = read_file(f.dir.file(name));
        if (name == "tiles.gpl") {
            if (python_with_pillow().empty()) {
                std::cout << "skipped Pillow's reading: python3 with Pillow is not installed\n";
                continue;
            }
            EXPECT_EQ(text.compare(0, 32, "GIMP Palette\nName: tiles\nColumns"), 0) << text;
            EXPECT_EQ(rgb_of(read_gpl_with_pillow(f.dir, name)), expected);
        } else if (name == "tiles.PAL") {
            EXPECT_EQ(parse_pal(text), expected);
        } else {
            EXPECT_EQ(parse_hex(text), expected);
        }
    }
    EXPECT_EQ(hidden_files(f.dir.path()), std::vector<std::string>{});
}

TEST(Palette, GimpNamesAreTheKeysAndFilesOfEachColourCutTo80Bytes)
{
    if (python_with_pillow().empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    ScratchDir dir;
    // A name of many files is cut; a file name of bytes that are no UTF-8
    // shows U+FFFD, and a tab in it cannot split the line.
    const std::string odd = "bad\xff\tname.txt";
    const std::string long_name = std::string(30, 'l') + ".txt";
    write_file(dir.file("a.txt"), tile_text({"000000", "ffffff", "ff0000"}, 1));
    write_file(dir.file(odd), tile_text({"ff0000", "00ff00"}, 0));
    write_file(dir.file(long_name), tile_text({"ff0000"}, 0));
    const std::string files = " a.txt " + quote(odd) + " " + long_name + " " + long_name + " " + long_name;
    auto r = run_in(dir.path(), sheetpaint + " p.gpl" + files);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_in(dir.path(), sheetpaint + " p.png" + files);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<gpl_entry> got = read_gpl_with_pillow(dir, "p.gpl");
    EXPECT_EQ(rgb_of(got), png_palette(read_file(dir.file("p.png"))));
    const std::string fffd = "\xef\xbf\xbd";
    const std::string red = "a.txt C, bad" + fffd + fffd + "name.txt A, " + long_name + " A, " + long_name;
    const std::vector<std::pair<std::string, std::string>> names = {
        {"000000", "a.txt A"},
        {"ffffff", "a.txt B"},
        {"ff0000", red.substr(0, 77) + "..."},
        {"00ff00", "bad" + fffd + fffd + "name.txt B"},
    };
    ASSERT_EQ(got.size(), names.size());
    for (const auto &n : names) {
        SCOPED_TRACE(n.first);
        size_t i = 0;
        while (i < got.size() && got[i].rgb != n.first)
            i++;
        ASSERT_LT(i, got.size());
        EXPECT_EQ(got[i].name, n.second);
        EXPECT_LE(got[i].name.size(), 80u);
    }
}

TEST(Palette, FilesOfNoTilesGiveTheirColoursAloneAlsoPast256)
{
    ScratchDir dir;
    // Colour lines alone: no filler, each colour once, in the order each
    // first appears, every one of the 300.
    colours first, second;
    const auto colour = [](int i) { return hex_of(static_cast<unsigned char>(i / 256), static_cast<unsigned char>(i % 256), 5); };
    for (int i = 0; i < 200; i++)
        first.push_back(colour(i));
    for (int i = 100; i < 300; i++)
        second.push_back(colour(i));
    write_file(dir.file("one.txt"), tile_text(first, 0));
    write_file(dir.file("two.txt"), tile_text(second, 0));
    auto r = run_in(dir.path(), sheetpaint + " p.hex one.txt two.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    colours expected;
    for (int i = 0; i < 300; i++)
        expected.push_back(colour(i));
    const colours got = parse_hex(read_file(dir.file("p.hex")));
    EXPECT_EQ(got.size(), 300u);
    EXPECT_EQ(got, expected);

    write_file(dir.file("lone.txt"), tile_text({"123456"}, 0));
    r = run_in(dir.path(), sheetpaint + " p.pal lone.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parse_pal(read_file(dir.file("p.pal"))), colours{"123456"});
}

TEST(Palette, RefusedAsAnySheetLeavingTheOldFile)
{
    palette_fixture f;
    write_file(f.dir.file("broken.txt"), "A = (1, 2, 3)\n{\n  AAA\n}\n");
    struct failing {
        std::string args, message;
    } cases[] = {
        {"p.gpl heroes.txt broken.txt", "sheet p.gpl not written: the tile text files have errors\n"},
        {"missing/p.hex heroes.txt", "cannot open palette file missing/p.hex\n"},
        {"p.pal p.pal", "p.pal is both an input and the output\n"},
    };
    for (const failing &c : cases) {
        SCOPED_TRACE(c.args);
        for (const std::string name : {"p.gpl", "p.pal"})
            write_file(f.dir.file(name), "old");
        auto r = run_in(f.dir.path(), sheetpaint + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(f.dir.file("p.gpl")), "old");
        EXPECT_EQ(read_file(f.dir.file("p.pal")), "old");
        EXPECT_FALSE(file_exists(f.dir.file("missing")));
        EXPECT_EQ(hidden_files(f.dir.path()), std::vector<std::string>{});
    }
}

// --- tilesets and atlases ----------------------------------------------

// A tile of the maps' fixture: its file, position, header name, and the
// colour of each of its 256 pixels, "rrggbb" each, row by row.
struct known_tile {
    std::string file;
    int position;
    std::string name;
    std::string pixels;
};

// Files of known tiles, each pixel of its own pattern, so that a frame or
// a rendered slot that is off by one tile shows. Names that XML and JSON
// must escape, one shared by two tiles, and bytes that are no UTF-8.
struct map_fixture {
    ScratchDir dir;
    std::vector<known_tile> tiles;
    std::vector<std::string> files;

    map_fixture()
    {
        add("heroes.txt", {"000000", "ffffff", "ff0000", "00ff00", "0000ff"},
            {"knight", "a & <b> \"q\" 'x'", "slime", "knight"});
        add("things & stuff.txt", {"102030", "ffee00", "0000ff", "abcdef"},
            {"bad \xff byte", "knight", "", "tab\there", "last"});
    }

    void add(const std::string &file, const colours &rgb, const std::vector<std::string> &names)
    {
        std::string text;
        for (size_t i = 0; i < rgb.size(); i++) {
            const unsigned v = static_cast<unsigned>(std::stoul(rgb[i], nullptr, 16));
            text += std::string(1, keys[i]) + " = (" + std::to_string(v >> 16) + ", " +
                    std::to_string(v >> 8 & 255) + ", " + std::to_string(v & 255) + ")\n";
        }
        for (size_t t = 0; t < names.size(); t++) {
            known_tile tile{file, static_cast<int>(t), names[t], ""};
            text += "# tile " + std::to_string(t) + (names[t].empty() ? "" : " (" + names[t] + ")") + "\n{\n";
            for (size_t y = 0; y < 16; y++) {
                text += "  ";
                for (size_t x = 0; x < 16; x++) {
                    const size_t entry = (tiles.size() * 3 + x / 4 + y / 4 * 2 + (x == y)) % rgb.size();
                    text += keys[entry];
                    tile.pixels += rgb[entry];
                }
                text += "\n";
            }
            text += "}\n";
            tiles.push_back(tile);
        }
        write_file(dir.file(file), text);
        files.push_back(file);
    }

    std::string args() const
    {
        std::string out;
        for (const std::string &f : files)
            out += " " + quote(f);
        return out;
    }
};

// A name as XML and JSON hold it: U+FFFD for each byte of no UTF-8.
std::string as_utf8(const std::string &name)
{
    std::string out;
    for (char c : name)
        out += static_cast<unsigned char>(c) == 0xff ? std::string("\xef\xbf\xbd") : std::string(1, c);
    return out;
}

// Reads the tileset with Python's XML parser; renders, with Tiled's
// tmxrasterizer, a map of its width in tiles that places every tile once,
// in order; and compares each slot of the render with the sheet. Prints
// the checks' failures, then a line per tile: its id, then its class and
// properties as JSON.
const char tsx_script[] = R"(import json, subprocess, sys, os
import xml.etree.ElementTree as ET
from PIL import Image
tsx = sys.argv[1]
root = ET.parse(tsx).getroot()
image = root.find('image')
sheet = Image.open(os.path.join(os.path.dirname(tsx), image.get('source'))).convert('RGBA')
count, columns = int(root.get('tilecount')), int(root.get('columns'))
if (sheet.width, sheet.height) != (int(image.get('width')), int(image.get('height'))):
    print('FAIL image size', sheet.size, image.attrib)
if (root.get('tilewidth'), root.get('tileheight')) != ('16', '16') or columns * 16 != sheet.width:
    print('FAIL tile size or columns', root.attrib)
rows = (count + columns - 1) // columns
gids = ','.join(str(i + 1) if i < count else '0' for i in range(rows * columns))
with open('map.tmx', 'w') as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<map version="1.10" orientation="orthogonal" '
            'renderorder="right-down" width="%d" height="%d" tilewidth="16" tileheight="16" infinite="0">\n'
            ' <tileset firstgid="1" source="%s"/>\n <layer id="1" name="t" width="%d" height="%d">'
            '<data encoding="csv">%s</data></layer>\n</map>\n' % (columns, rows, tsx, columns, rows, gids))
env = dict(os.environ, QT_QPA_PLATFORM='offscreen')
subprocess.run(['tmxrasterizer', 'map.tmx', 'render.png'], check=True, env=env,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
render = Image.open('render.png').convert('RGBA')
if render.size != (columns * 16, rows * 16):
    print('FAIL render size', render.size)
for i in range(count):
    box = (i % columns * 16, i // columns * 16, i % columns * 16 + 16, i // columns * 16 + 16)
    if render.crop(box).tobytes() != sheet.crop(box).tobytes():
        print('FAIL slot', i, 'differs from the sheet')
tiles = root.findall('tile')
if len(tiles) != count:
    print('FAIL', len(tiles), 'tiles for tilecount', count)
for t in tiles:
    props = {p.get('name'): [p.get('type', 'string'), p.get('value')] for p in t.find('properties')}
    print(t.get('id'), json.dumps([t.get('class') or t.get('type'), props], ensure_ascii=False))
)";

TEST(Tileset, TiledRendersEachTileAsTheSheetHoldsItWithItsProperties)
{
    if (python_with_pillow().empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    if (!have_program("tmxrasterizer"))
        GTEST_SKIP() << "tmxrasterizer is not installed (Debian package tiled)";
    map_fixture f;
    ASSERT_EQ(run_in(f.dir.path(), "mkdir maps").status, 0);
    auto r = run_in(f.dir.path(), sheetpaint + " -w 4 maps/tiles.tsx" + f.args());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_in(f.dir.path(), sheetpaint + " -w 4 ref.png" + f.args());
    ASSERT_EQ(r.status, 0) << r.err;
    // The sheet is the PNG sheet of the same files, byte for byte.
    EXPECT_EQ(read_file(f.dir.file("maps/tiles.png")), read_file(f.dir.file("ref.png")));
    EXPECT_EQ(testutil::list_dir(f.dir.file("maps")), (std::vector<std::string>{"tiles.png", "tiles.tsx"}));

    write_file(f.dir.file("tsx.py"), tsx_script);
    r = run_in(f.dir.path(), python_with_pillow() + " tsx.py maps/tiles.tsx > tsx.out");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(read_file(f.dir.file("tsx.out")), "\n");
    ASSERT_EQ(lines.size(), f.tiles.size()) << read_file(f.dir.file("tsx.out"));
    for (size_t i = 0; i < lines.size(); i++) {
        const known_tile &t = f.tiles[i];
        const std::string name = as_utf8(t.name);
        // Python's JSON escapes only what it must.
        std::string json_name;
        for (char c : name)
            json_name += c == '"' ? std::string("\\\"") : c == '\t' ? std::string("\\t") : std::string(1, c);
        EXPECT_EQ(lines[i], std::to_string(i) + " [\"tile\", {\"name\": [\"string\", \"" + json_name +
                                "\"], \"file\": [\"string\", \"" + t.file +
                                "\"], \"position\": [\"int\", \"" + std::to_string(t.position) + "\"]}]");
    }
}

// Cuts each frame of the atlas from its PNG with Pillow: a line per frame
// of its filename, file, position and pixels ("rrggbb" each), split by
// "|", after the checks' failures.
const char atlas_script[] = R"(import json, sys, os
from PIL import Image
path = sys.argv[1]
with open(path, encoding='utf-8') as f:
    atlas = json.load(f)
meta = atlas['meta']
sheet = Image.open(os.path.join(os.path.dirname(path), meta['image'])).convert('RGB')
if [sheet.width, sheet.height] != [meta['size']['w'], meta['size']['h']]:
    print('FAIL size', sheet.size, meta['size'])
if meta['format'] != 'RGBA8888' or meta['scale'] != '1':
    print('FAIL meta', meta)
keys = [f['filename'] for f in atlas['frames']]
if len(set(keys)) != len(keys):
    print('FAIL filenames shared')
for f in atlas['frames']:
    r = f['frame']
    if f['rotated'] or f['trimmed'] or f['sourceSize'] != {'w': 16, 'h': 16} or \
       f['spriteSourceSize'] != {'x': 0, 'y': 0, 'w': 16, 'h': 16} or (r['w'], r['h']) != (16, 16):
        print('FAIL frame', f)
    pixels = sheet.crop((r['x'], r['y'], r['x'] + 16, r['y'] + 16)).tobytes().hex()
    sys.stdout.buffer.write(('%s|%s|%d|%s\n' % (f['filename'], f['file'], f['position'], pixels)).encode())
)";

TEST(Atlas, EachFrameCutFromThePngIsItsTileWithAKeyOfItsOwn)
{
    if (python_with_pillow().empty())
        GTEST_SKIP() << "python3 with Pillow (python3-pil) is not installed";
    map_fixture f;
    // A file given twice: the same tile twice, told apart by "/2".
    f.files.push_back(f.files[0]);
    const size_t first_file_tiles = 4;
    for (size_t i = 0; i < first_file_tiles; i++)
        f.tiles.push_back(f.tiles[i]);
    auto r = run_in(f.dir.path(), sheetpaint + " -w 3 atlas.JSON" + f.args());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_in(f.dir.path(), sheetpaint + " -w 3 ref.png" + f.args());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(f.dir.file("atlas.png")), read_file(f.dir.file("ref.png")));

    write_file(f.dir.file("atlas.py"), atlas_script);
    r = run_in(f.dir.path(), python_with_pillow() + " atlas.py atlas.JSON > atlas.out");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(read_file(f.dir.file("atlas.out")), "\n");
    ASSERT_EQ(lines.size(), f.tiles.size()) << read_file(f.dir.file("atlas.out"));
    // "knight" is held by six tiles, "slime" and the escaped name by two
    // each (the file given again), the rest by one each.
    const std::string odd = "a & <b> \"q\" 'x'";
    const std::vector<std::string> keys_expected = {
        "knight (heroes.txt 0)", odd + " (heroes.txt 1)", "slime (heroes.txt 2)", "knight (heroes.txt 3)",
        "bad \xef\xbf\xbd byte", "knight (things & stuff.txt 1)", "", "tab\there", "last",
        "knight (heroes.txt/2 0)", odd + " (heroes.txt/2 1)", "slime (heroes.txt/2 2)",
        "knight (heroes.txt/2 3)"};
    ASSERT_EQ(keys_expected.size(), f.tiles.size());
    for (size_t i = 0; i < lines.size(); i++) {
        const known_tile &t = f.tiles[i];
        SCOPED_TRACE(lines[i].substr(0, 60));
        const std::vector<std::string> fields = lines_of(lines[i] + "|", "|");
        ASSERT_EQ(fields.size(), 4u);
        EXPECT_EQ(fields[0], keys_expected[i]);
        EXPECT_EQ(fields[1], t.file);
        EXPECT_EQ(fields[2], std::to_string(t.position));
        EXPECT_EQ(fields[3], t.pixels);
    }
}

TEST(Tileset, BothFilesOrNeither)
{
    map_fixture f;
    struct failing {
        std::string args, message;
    } cases[] = {
        // The sheet beside it is an output too.
        {"t.tsx t.png", "t.png is both an input and the output\n"},
        {"t.json t.png", "t.png is both an input and the output\n"},
        {"t.tsx empty.txt", "tileset t.tsx not written: the tile text files hold no tiles\n"},
        {"t.json empty.txt", "atlas t.json not written: the tile text files hold no tiles\n"},
        {"t.tsx heroes.txt broken.txt", "sheet t.tsx not written: the tile text files have errors\n"},
        {"t.json heroes.txt broken.txt", "sheet t.json not written: the tile text files have errors\n"},
    };
    write_file(f.dir.file("empty.txt"), "A = (1, 2, 3)\n");
    write_file(f.dir.file("broken.txt"), "A = (1, 2, 3)\n{\n  AAA\n}\n");
    for (const failing &c : cases) {
        SCOPED_TRACE(c.args);
        for (const std::string name : {"t.png", "t.tsx", "t.json"})
            write_file(f.dir.file(name), "old");
        auto r = run_in(f.dir.path(), sheetpaint + " " + c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        for (const std::string name : {"t.png", "t.tsx", "t.json"})
            EXPECT_EQ(read_file(f.dir.file(name)), "old") << name;
        EXPECT_EQ(hidden_files(f.dir.path()), std::vector<std::string>{});
    }
    // Where the sheet cannot be made, neither file is.
    ASSERT_EQ(run_in(f.dir.path(), "mkdir u.png").status, 0);
    auto r = run_in(f.dir.path(), sheetpaint + " u.tsx heroes.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot open png file u.png\n");
    EXPECT_FALSE(file_exists(f.dir.file("u.tsx")));
    // Both replace what was there.
    r = run_in(f.dir.path(), sheetpaint + " t.tsx" + f.args());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_file(f.dir.file("t.png")), "old");
    EXPECT_EQ(read_file(f.dir.file("t.tsx")).compare(0, 5, "<?xml"), 0);
    EXPECT_EQ(hidden_files(f.dir.path()), std::vector<std::string>{});
}

}  // namespace
