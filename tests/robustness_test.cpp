// Both tools on damaged and hostile input: every truncation and every bit
// flip of small valid files, read errors in the middle of a file, sizes
// far past the usual, and every input the fuzzers keep. Each run must end
// with status 0 or 1 and only the tools' own messages, never a signal or a
// sanitizer report.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "gifbuild.h"
#include "testutil.h"
#include "tools.h"

using namespace gifbuild;
using namespace testutil;

namespace {

const std::string fuzz_dir = FUZZ_DIR;

// Every line either tool may print, as patterns.
const std::regex any_message(
    "(error reading magic number|not a GIF file|bad version number, not '87a' or '89a'|"
    "failed to read screen descriptor|error reading global colormap|"
    "warning - non-square pixels|EOF / read error on image data|"
    "EOF / read error on extension function code|got a '[^\\n]*' extension|gif comment: [^\\n]*|"
    "bogus character 0x[0-9a-f]{2}, ignoring|couldn't read left/top/width/height|"
    "error reading local colormap|warning: widths don't match|warning: heights don't match|"
    "error in getting DataBlock size|error in reading DataBlock|ran off the end of my bits|"
    "missing EOD in data stream \\(common occurrence\\)|circular table entry BIG ERROR|"
    "too much input data, ignoring extra\\.\\.\\.|error: width [0-9]+ not divisible by 16|"
    "error: height [0-9]+ not divisible by 16|error reading image|"
    "cannot open (text|gif|ppm) file [^\\n]*|no colormap set yet|too many colors \\([0-9]+\\)|"
    "too many colors in text file [^\\n]*|color not in colormap!|color ([^\\x00-\\x1f\\x7f]|\\\\x[0-9a-f]{2}) not in colormap!|"
    "error (writing|reading) (text|gif|ppm) file [^\\n]*|unexpected EOF|"
    "didn't find expected '[{}]'|Too many colors to merge -- excess ignored\\.|"
    "warning: for tile [0-9]+ \\(numbered -?[0-9]+\\) of [a-z]+\\.txt,|"
    "\\tfound '[^\\n]*' while expecting '[^\\n]*'|"
    "gif file [^\\n]* ends before its image is complete|"
    "gif file [^\\n]* has pixels of colour index [0-9]+, beyond its table of [0-9]+|"
    "text file [^\\n]* not written: a colour line is missing for [0-9]+ of its pixels|"
    "unexpected text in text file [^\\n]* after [0-9]+ tiles|"
    "unclosed tile name in text file [^\\n]* after [0-9]+ tiles|"
    "colour [A-Za-z0-9] of text file [^\\n]* has a value outside 0 to 255|"
    "errors in text file [^\\n]*, the first in tile [0-9]+|"
    "[0-9]+ more problems in text file [^\\n]* not shown|"
    "sheet [^\\n]* not written: the tile text files have errors|"
    "ppm sheet [^\\n]* not written: the tile text files hold no tiles|"
    "warning: gif file [^\\n]* has [0-9]+ images: only the first is cut|"
    "warning: [0-9]+ more tiles of [^\\n]* have names other than the catalogue's|"
    "warning: tile [0-9]+ of text file [^\\n]* looks like the filler: it will not come back from the sheet|"
    "warning: tile [0-9]+ of text file [^\\n]* is a merge conflict still to resolve: [^\\n]*)\\n");

bool only_known_messages(const std::string &err)
{
    std::string rest = err;
    std::smatch m;
    while (!rest.empty()) {
        if (!std::regex_search(rest, m, any_message, std::regex_constants::match_continuous))
            return std::regex_match(rest, std::regex(" ERROR:  Memory allocation failure; cannot get [0-9]+ bytes\n"));
        rest = m.suffix();
    }
    return true;
}

const std::vector<rgb> four = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}};

std::vector<uint8_t> blocks_of(int width, int height)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            px.push_back(static_cast<uint8_t>((x / 4 + (y / 4) * 3 + (x == y)) % 4));
    return px;
}

// A small GIF with a bit of everything, and where each of its parts starts.
struct Layout {
    std::string bytes;
    size_t screen, table, extension, descriptor, local_table, code_size, data, trailer;
};

Layout sample_gif(bool interlaced)
{
    Layout g;
    g.bytes = header();
    g.screen = g.bytes.size();
    g.bytes += screen(32, 32, 0x81, 0, 0);
    g.table = g.bytes.size();
    g.bytes += colour_table(four);
    g.extension = g.bytes.size();
    g.bytes += extension(0xff, {"TILESAPP1.0", "abc"}) +
               extension(0xf9, {std::string("\x09\x2c\x01\x02", 4)});
    g.descriptor = g.bytes.size();
    g.bytes += descriptor(32, 32, 0x81 | (interlaced ? 0x40 : 0));
    g.local_table = g.bytes.size();
    g.bytes += colour_table(four);
    g.code_size = g.bytes.size();
    g.bytes += '\x02';
    g.data = g.bytes.size();
    std::vector<uint8_t> px = blocks_of(32, 32);
    g.bytes += sub_blocks(pack(lzw(interlaced ? interlace(px, 32, 32) : px, 2)), 40);
    g.trailer = g.bytes.size();
    g.bytes += ";";
    return g;
}

// What cutting the sample off before byte k must print, where the
// sample's structure says so exactly; "" where only the data is cut, for
// which the decoder's messages vary with the place of the cut, up to the
// last line.
std::string truncation_message(const Layout &g, size_t k)
{
    const std::string eof = "EOF / read error on image data\n";
    if (k < g.screen)
        return "error reading magic number\n";
    if (k < g.table)
        return "failed to read screen descriptor\n";
    if (k < g.extension)
        return "error reading global colormap\n";
    if (k == g.extension)
        return eof;
    if (k < g.descriptor)
        return "?";  // inside an extension: several messages, checked as known lines
    // Past the extensions, the application extension has been reported.
    const std::string reported = "got a 'Application Extension' extension\n";
    if (k == g.descriptor)
        return reported + eof;
    if (k < g.local_table)
        return reported + "couldn't read left/top/width/height\n";
    if (k < g.code_size)
        return reported + "error reading local colormap\n";
    if (k == g.code_size)
        return reported + eof;
    return "";
}

// Writes each input as its own file in `dir` and runs `command_for(name)`
// on all of them, several at a time.
std::vector<testutil::RunResult> run_on_each(const ScratchDir &dir,
                                             const std::vector<std::string> &inputs,
                                             const std::string &suffix,
                                             std::string (*command_for)(const std::string &))
{
    std::vector<std::string> commands;
    for (size_t i = 0; i < inputs.size(); i++) {
        const std::string name = "in" + std::to_string(i) + suffix;
        write_file(dir.file(name), inputs[i]);
        commands.push_back(command_for(name));
    }
    return testutil::run_all_in(dir.path(), commands);
}

std::string cut_command(const std::string &gif)
{
    return sheetcut + " " + gif + " " + gif + ".txt";
}

TEST(Robustness, EveryTruncationOfAGifEndsWithItsMessage)
{
    for (bool interlaced : {false, true}) {
        const Layout g = sample_gif(interlaced);
        ScratchDir dir;
        std::vector<std::string> inputs;
        for (size_t k = 0; k < g.bytes.size(); k++)
            inputs.push_back(g.bytes.substr(0, k));
        inputs.push_back(g.bytes);
        const auto results = run_on_each(dir, inputs, ".gif", cut_command);
        ASSERT_EQ(results.back().status, 0);
        const std::string results_text = read_file(dir.file("in" + std::to_string(g.bytes.size()) + ".gif.txt"));
        std::optional<size_t> whole_from;  // the first cut in the data that keeps the image whole
        for (size_t k = 0; k < g.bytes.size(); k++) {
            SCOPED_TRACE((interlaced ? "interlaced, cut at " : "plain, cut at ") +
                         std::to_string(k));
            const auto &r = results[k];
            const std::string expected = truncation_message(g, k);
            const std::string text = dir.file("in" + std::to_string(k) + ".gif.txt");
            if (expected.empty()) {
                // Cut in the image data: a failure with no text file, up
                // to the cut that keeps every pixel's code; from there on
                // the whole sheet.
                EXPECT_TRUE(only_known_messages(r.err)) << r.err;
                if (r.status == 1) {
                    const std::string last = "gif file in" + std::to_string(k) +
                                             ".gif ends before its image is complete\n";
                    EXPECT_TRUE(r.err.size() >= last.size() &&
                                r.err.compare(r.err.size() - last.size(), last.size(), last) == 0)
                        << r.err;
                    EXPECT_FALSE(file_exists(text));
                    EXPECT_FALSE(whole_from.has_value()) << "failed after a whole cut";
                } else {
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(read_file(text), results_text);
                    if (!whole_from)
                        whole_from = k;
                }
            } else {
                EXPECT_EQ(r.status, 1);
                if (expected == "?")
                    EXPECT_TRUE(only_known_messages(r.err)) << r.err;
                else
                    EXPECT_EQ(r.err, expected);
            }
        }
        // Only the last few bytes of the data may go without a pixel lost.
        ASSERT_TRUE(whole_from.has_value());
        EXPECT_GT(*whole_from, g.trailer - 4);
    }
}

TEST(Robustness, EveryTruncationOfARealEncodersGifEndsCleanly)
{
    const std::string gif = read_file(std::string(EXAMPLES_DIR) + "/monsters.gif");
    ASSERT_GT(gif.size(), 100u);
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (size_t k = 0; k <= gif.size(); k++)
        inputs.push_back(gif.substr(0, k));
    const auto results = run_on_each(dir, inputs, ".gif", cut_command);
    ASSERT_EQ(results.back().status, 0);
    const std::string whole = read_file(dir.file("in" + std::to_string(gif.size()) + ".gif.txt"));
    // A cut that loses pixels is a failure without a text file; only the
    // cuts of the last few bytes, which keep every pixel, give the whole.
    std::optional<size_t> whole_from;
    for (size_t k = 0; k < gif.size(); k++) {
        SCOPED_TRACE("cut at " + std::to_string(k));
        const std::string text = dir.file("in" + std::to_string(k) + ".gif.txt");
        EXPECT_TRUE(only_known_messages(results[k].err)) << results[k].err;
        if (results[k].status == 0) {
            EXPECT_EQ(read_file(text), whole);
            if (!whole_from)
                whole_from = k;
        } else {
            EXPECT_EQ(results[k].status, 1);
            EXPECT_FALSE(file_exists(text));
            EXPECT_FALSE(whole_from.has_value()) << "failed after a whole cut";
        }
    }
    ASSERT_TRUE(whole_from.has_value());
    EXPECT_GT(*whole_from, gif.size() - 8);
}

TEST(Robustness, EveryBitFlipOfAGifEndsCleanly)
{
    const std::string gif = sample_gif(false).bytes;
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (size_t bit = 0; bit < gif.size() * 8; bit++) {
        std::string flipped = gif;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        inputs.push_back(flipped);
    }
    const auto results = run_on_each(dir, inputs, ".gif", cut_command);
    for (size_t bit = 0; bit < inputs.size(); bit++) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        const auto &r = results[bit];
        EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
        EXPECT_TRUE(only_known_messages(r.err)) << r.err;
    }
}

TEST(Robustness, EveryTruncationOfATileTextFileFailsUnlessItEndsBetweenTiles)
{
    std::string text = "A = (0, 0, 0)\nB = (255, 255, 0)\nC = (9, 9, 9)\n";
    const char *names[] = {"giant ant", "killer bee", "soldier ant"};
    std::vector<size_t> block_ends;    // the "}" of each block
    std::vector<size_t> block_starts;  // the "#" of each header
    for (int t = 0; t < 3; t++) {
        block_starts.push_back(text.size());
        text += "# tile " + std::to_string(t) + " (" + names[t] + ")\n{\n";
        for (int r = 0; r < 16; r++)
            text += "  " + std::string(16, "ABC"[(t + r) % 3]) + "\n";
        block_ends.push_back(text.size());
        text += "}\n";
    }
    const size_t first_colour = text.find(')');
    ScratchDir dir;
    std::vector<std::string> inputs;
    for (size_t k = 0; k <= text.size(); k++)
        inputs.push_back(text.substr(0, k));
    // Each cut in a folder of its own, under the name of its tile set.
    std::vector<std::string> commands;
    for (size_t k = 0; k < inputs.size(); k++) {
        const std::string sub = "cut" + std::to_string(k);
        std::filesystem::create_directory(dir.file(sub));
        write_file(dir.file(sub + "/monsters.txt"), inputs[k]);
        commands.push_back("cd " + sub + " && " + sheetpaint + " -w 1 s.ppm monsters.txt");
    }
    const auto results = testutil::run_all_in(dir.path(), commands);
    for (size_t k = 0; k < inputs.size(); k++) {
        SCOPED_TRACE("cut at " + std::to_string(k));
        const auto &r = results[k];
        EXPECT_TRUE(only_known_messages(r.err)) << r.err;
        if (k < first_colour) {  // not even one whole colour line
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "no colormap set yet\n");
            continue;
        }
        int whole = 0;
        for (size_t end : block_ends)
            whole += end < k;
        // Cut inside a block (from its "#" to its "}"): a failure, and no
        // sheet. Cut between blocks: the sheet of the whole tiles before.
        bool inside = false;
        for (size_t t = 0; t < block_starts.size(); t++)
            inside = inside || (k > block_starts[t] && k <= block_ends[t]);
        const std::string sheet_path = dir.file("cut" + std::to_string(k) + "/s.ppm");
        if (inside) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("errors in text file monsters.txt, the first in tile " +
                                 std::to_string(whole) +
                                 "\nsheet s.ppm not written: the tile text files have errors\n"),
                      std::string::npos)
                << r.err;
            EXPECT_FALSE(file_exists(sheet_path));
            continue;
        }
        // A colour line cut short, but for its ")", which may be missing.
        if (k > first_colour + 1 && k < block_starts[0] && text[k - 1] != '\n' &&
            text[k - 1] != ')' && text[k] != ')') {
            EXPECT_EQ(r.status, 1) << "a colour line cut short";
        }
        if (r.status == 1)
            continue;
        char header[32];
        std::snprintf(header, sizeof header, "P6 016 %03d 255\n", 16 * whole);
        const std::string sheet = read_file(sheet_path);
        EXPECT_EQ(sheet.substr(0, 15), header);
        EXPECT_EQ(sheet.size(), 15u + static_cast<size_t>(whole) * 768);
    }
}

// The tools under a failing disk: the named file gives `after` bytes, then
// a read error.
testutil::RunResult run_with_read_error(const ScratchDir &dir, const std::string &name,
                                        size_t after, const std::string &command)
{
    return run_in(dir.path(), read_error(name, after) + command);
}

TEST(Robustness, AReadErrorIsAFailureNeverASuccess)
{
    ScratchDir dir;
    const Layout g = sample_gif(false);
    write_file(dir.file("in.gif"), g.bytes);
    std::string text = "A = (0, 0, 0)\nB = (255, 255, 0)\n";
    for (int t = 0; t < 3; t++)
        text += "# tile " + std::to_string(t) + " (x)\n{\n" + std::string(256, 'B') + "\n}\n";
    write_file(dir.file("a.txt"), text);
    write_file(dir.file("b.txt"), text);
    const size_t second_block = text.find("# tile 1");

    struct Case {
        const char *label;
        std::string name;
        size_t after;
        std::string command;
        std::string err;
    };
    const Case cases[] = {
        {"GIF at its first byte", "in.gif", 0, sheetcut + " in.gif out.txt",
         "cannot open gif file in.gif\n"},
        {"GIF in its signature", "in.gif", 3, sheetcut + " in.gif out.txt",
         "error reading magic number\n"},
        // The data ends in both strips, then the read error is reported.
        {"GIF in its image data", "in.gif", g.data + 10, sheetcut + " in.gif out.txt",
         "got a 'Application Extension' extension\nerror in reading DataBlock\n"
         "ran off the end of my bits\ngif file in.gif ends before its image is complete\n"},
        {"tile file at its first byte", "a.txt", 0, sheetpaint + " s.ppm a.txt",
         "cannot open text file a.txt\n"},
        {"tile file between blocks", "a.txt", second_block, sheetpaint + " s.ppm a.txt",
         "error reading text file a.txt\n"},
        {"tile file inside a block", "a.txt", second_block + 40, sheetpaint + " s.ppm a.txt",
         "unexpected EOF\nerror reading text file a.txt\n"},
        {"a later tile file", "b.txt", second_block, sheetpaint + " s.ppm a.txt b.txt",
         "error reading text file b.txt\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto r = run_with_read_error(dir, c.name, c.after, c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
    // Without the failing disk the same runs succeed.
    EXPECT_EQ(run_in(dir.path(), sheetcut + " in.gif out.txt").status, 0);
    EXPECT_EQ(run_in(dir.path(), sheetpaint + " s.ppm a.txt b.txt").status, 0);
}

TEST(Robustness, AMillionTilesPaintWithoutOverflow)
{
    ScratchDir dir;
    const std::string path = dir.file("big.txt");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("A = (0, 0, 0)\nB = (10, 20, 30)\nC = (200, 100, 50)\n", f);
    const int tiles = 1000000;
    for (int t = 0; t < tiles; t++) {
        std::fprintf(f, "# tile %d (unknown)\n{\n", t);
        for (int r = 0; r < 16; r++)
            std::fprintf(f, "  %s\n", (t + r) % 3 == 0 ? "AAAAAAAABBBBBBBB"
                                      : (t + r) % 3 == 1 ? "BBBBBBBBCCCCCCCC" : "CCCCCCCCAAAAAAAA");
        std::fputs("}\n", f);
    }
    ASSERT_EQ(std::fclose(f), 0);
    auto r = run_in(dir.path(), sheetpaint + " big.ppm big.txt");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.err, "");
    // 50,000 strips: 800,000 rows after an 18-byte header.
    const std::string sheet_path = dir.file("big.ppm");
    EXPECT_EQ(std::filesystem::file_size(sheet_path), 18u + 320u * 800000u * 3u);
    FILE *s = std::fopen(sheet_path.c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char head[19] = {};
    ASSERT_EQ(std::fread(head, 1, 18, s), 18u);
    EXPECT_STREQ(head, "P6 320 800000 255\n");
    // The last tile (999,999: (t + r) % 3 == 0 at row 0) sits in the last
    // strip's last slot: its row 0 starts with colour A, then B at column 8.
    const long last_row0 = 18L + (799984L * 320 + 19 * 16) * 3;
    unsigned char px[27];
    ASSERT_EQ(std::fseek(s, last_row0, SEEK_SET), 0);
    ASSERT_EQ(std::fread(px, 1, 27, s), 27u);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[24], 10);
    EXPECT_EQ(px[26], 30);
    std::fclose(s);
}

// Every input the fuzzers keep: the seeds, and each input that ever found
// a fault, replayed through the real tools as the fuzz targets run them.
TEST(Robustness, ReplaysTheFuzzCorpus)
{
    namespace fs = std::filesystem;
    int replayed = 0;
    for (const char *kind : {"corpus", "crashers"}) {
        for (const char *sheet : {"gif", "png"})
            for (const auto &entry : fs::directory_iterator(fuzz_dir + "/" + kind + "/" + sheet)) {
                SCOPED_TRACE(entry.path().string());
                ScratchDir dir;
                const std::string name = std::string("in.") + sheet;
                write_file(dir.file(name), read_file(entry.path().string()));
                auto r = run_in(dir.path(), sheetcut + " " + name + " tiles.txt");
                EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
                replayed++;
            }
        for (const auto &entry : fs::directory_iterator(fuzz_dir + "/" + kind + "/text")) {
            SCOPED_TRACE(entry.path().string());
            const std::string input = read_file(entry.path().string());
            if (input.empty())
                continue;
            const unsigned char control = static_cast<unsigned char>(input[0]);
            const char *names[] = {"monsters.txt", "objects.txt", "other.txt", "tiles.txt"};
            // As the fuzz target: the top bit paints a PNG and a GIF.
            const std::vector<std::string> sheets =
                control & 0x80 ? std::vector<std::string>{"sheet.png", "sheet.gif"}
                               : std::vector<std::string>{"sheet.ppm"};
            for (const std::string &sheet : sheets) {
                ScratchDir dir({{names[control % 4], input.substr(1)}});
                auto r = run_in(dir.path(), sheetpaint + " -w " +
                                                std::to_string(1 + (control / 4) % 32) + " " +
                                                sheet + " " + names[control % 4]);
                EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err;
                replayed++;
            }
        }
        // As the fuzz target: a control byte (its low bit the page), the
        // old file's length in two bytes, the old file, the new file.
        for (const auto &entry : fs::directory_iterator(fuzz_dir + "/" + kind + "/diff")) {
            SCOPED_TRACE(entry.path().string());
            const std::string input = read_file(entry.path().string());
            if (input.size() < 3)
                continue;
            const std::size_t rest = input.size() - 3;
            const std::size_t old_size =
                (static_cast<unsigned char>(input[1]) | static_cast<std::size_t>(static_cast<unsigned char>(input[2])) << 8) %
                (rest + 1);
            ScratchDir dir({{"old.txt", input.substr(3, old_size)}, {"new.txt", input.substr(3 + old_size)}});
            auto r = run_in(dir.path(), tilediff + " old.txt new.txt" + (input[0] & 1 ? " diff.html" : "") + " >/dev/null");
            EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status << "\n" << r.err;
            replayed++;
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
