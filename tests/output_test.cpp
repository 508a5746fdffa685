// What both tools leave on disk: a failed, interrupted or concurrent run
// never leaves a target half written, and no temporary file stays behind;
// links, permissions and file-size limits; outputs that would destroy an
// input refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gifbuild.h"
#include "testutil.h"

using namespace gifbuild;
using testutil::file_exists;
using testutil::hidden_files;
using testutil::quote;
using testutil::read_file;
using testutil::run_in;
using testutil::ScratchDir;
using testutil::write_file;

namespace {

const std::string sheetpaint = quote(SHEETPAINT_PATH);
const std::string sheetcut = quote(SHEETCUT_PATH);
const std::string readfail = READFAIL_PATH;
const std::string usage = "usage: sheetpaint [-w tiles-across] sheet txtfile ...\n";
const std::vector<std::string> no_files;

// What a target holds before a run that must leave it alone.
const std::string old_contents = "the old contents, which must survive\n";

// A tile text file of `tiles` tiles over four colours that depend on
// `seed`; each tile's rows take its number into their pattern.
std::string tile_text(int tiles, int seed = 0)
{
    std::string text;
    for (int i = 0; i < 4; i++)
        text += std::string(1, static_cast<char>('A' + i)) + " = (" + std::to_string(i * 60 + seed) +
                ", " + std::to_string(seed * 3 % 256) + ", " + std::to_string(200 - i * 40) + ")\n";
    for (int t = 0; t < tiles; t++) {
        text += "# tile " + std::to_string(t) + " (unknown)\n{\n";
        for (int y = 0; y < 16; y++) {
            text += "  ";
            for (int x = 0; x < 16; x++)
                text += static_cast<char>('A' + (x / 4 + y / 4 + t) % 4);
            text += "\n";
        }
        text += "}\n";
    }
    return text;
}

const std::vector<rgb> four = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}};

// Header, screen, a table of four colours and the image descriptor: the
// bytes before a four-colour GIF's image data.
constexpr size_t BEFORE_DATA = 6 + 7 + 12 + 10;

// A GIF sheet of tiles_across x tiles_down tiles; no tile is a filler.
std::string sheet_gif(int tiles_across, int tiles_down, const std::vector<rgb> &colours = four)
{
    const int width = tiles_across * 16, height = tiles_down * 16;
    std::vector<uint8_t> px;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            px.push_back(static_cast<uint8_t>((x / 4 + y / 4 * 3 + x / 16) % colours.size()));
    return gif(width, height, colours, px);
}

// A sheet of two strips, one tile each, whose LZW data turns circular in
// the second strip: a fatal end after the first tile has been written.
std::string circular_in_second_strip()
{
    std::vector<uint8_t> px(16 * 32);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = static_cast<uint8_t>((i % 16) / 4 + (i / 16) / 4) % 4;
    std::vector<Code> codes = lzw({px.begin(), px.begin() + 384}, 2);
    codes.back().value = 4;  // the end code, at the width in force, becomes a clear code
    // Entry 7 made from the code read just before it: 7 itself.
    for (const Code &c : std::vector<Code>{{0, 3}, {7, 3}, {1, 3}, {7, 4}, {5, 4}})
        codes.push_back(c);
    return header() + screen(16, 32, 0x81) + colour_table(four) + descriptor(16, 32, 0) + '\x02' +
           sub_blocks(pack(codes)) + ";";
}

// The environment that makes reading the file `name` fail after `after`
// bytes (see readfail.cpp).
std::string read_error(const std::string &name, size_t after)
{
    return "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 LD_PRELOAD=" +
           quote(readfail) + " READFAIL_NAME=" + name + " READFAIL_AFTER=" + std::to_string(after) +
           " ";
}

mode_t mode_of(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Failure {
    const char *label;
    std::string command;
    std::string err;
};

TEST(Outputs, AFailedPaintLeavesTheOldSheetAsItWas)
{
    const std::string a = tile_text(5);
    std::string over;
    for (int i = 0; i < 257; i++)
        over += "A = (" + std::to_string(i % 256) + ", 1, 1)\n";
    const Failure cases[] = {
        {"a later file missing", sheetpaint + " -w 2 s.ppm a.txt gone.txt",
         "cannot open text file gone.txt\n"},
        {"a later file that is a directory", sheetpaint + " -w 2 s.ppm a.txt .",
         "cannot open text file .\n"},
        {"a later file of too many colours", sheetpaint + " -w 2 s.ppm a.txt over.txt",
         "too many colors in text file over.txt\n"},
        {"a read error between the blocks of a later file",
         read_error("b.txt", a.find("# tile 1")) + sheetpaint + " -w 2 s.ppm a.txt b.txt",
         "error reading text file b.txt\n"},
        {"a read error inside a block",
         read_error("a.txt", a.find("# tile 3") + 40) + sheetpaint + " -w 2 s.ppm a.txt",
         "unexpected EOF\nerror reading text file a.txt\n"},
        {"a sheet grown past 62 strips, then a missing file",
         sheetpaint + " -w 1 s.ppm tall.txt gone.txt", "cannot open text file gone.txt\n"},
    };
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        write_file(dir.file("a.txt"), a);
        write_file(dir.file("b.txt"), a);
        write_file(dir.file("tall.txt"), tile_text(63));
        write_file(dir.file("over.txt"), over);
        write_file(dir.file("s.ppm"), old_contents);
        auto r = run_in(dir.path(), c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("s.ppm")), old_contents);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, AFailedCutLeavesTheOldTextFileAsItWas)
{
    const std::string one_strip = sheet_gif(20, 1);
    const std::string two_tiles = sheet_gif(2, 1);
    std::vector<rgb> sixty_four;
    for (int i = 0; i < 64; i++)
        sixty_four.push_back({static_cast<unsigned char>(i), 2, 3});
    struct Case {
        const char *label;
        std::string gif;
        std::string env;  // before the command
        std::string err;
    };
    const Case cases[] = {
        {"no colour table",
         header() + screen(32, 16, 0) + two_tiles.substr(BEFORE_DATA - 10), "",
         "no colormap set yet\n"},
        {"64 colours used", sheet_gif(16, 1, sixty_four), "", "too many colors (64)\n"},
        {"a fatal error in the second strip", circular_in_second_strip(), "",
         "circular table entry BIG ERROR\n"},
        // Past the code size and the first sub-block's size, inside the
        // data: the one strip is cut short, so the image is not whole.
        {"a read error in the image data", one_strip, read_error("in.gif", BEFORE_DATA + 5),
         "error in reading DataBlock\nran off the end of my bits\n"
         "gif file in.gif ends before its image is complete\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        write_file(dir.file("in.gif"), c.gif);
        write_file(dir.file("out.txt"), old_contents);
        auto r = run_in(dir.path(), c.env + sheetcut + " in.gif out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("out.txt")), old_contents);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, ADefaultCutFailingOnItsSecondPairKeepsTheFirstAndLeavesTheRest)
{
    ScratchDir dir;
    write_file(dir.file("monsters.gif"), sheet_gif(20, 2));
    write_file(dir.file("objects.gif"), circular_in_second_strip());
    write_file(dir.file("other.gif"), sheet_gif(3, 1));
    for (const char *name : {"monsters.txt", "objects.txt", "other.txt"})
        write_file(dir.file(name), old_contents);
    std::filesystem::create_directory(dir.file("alone"));
    ASSERT_EQ(run_in(dir.path(), sheetcut + " monsters.gif alone/monsters.txt").status, 0);

    auto r = run_in(dir.path(), sheetcut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "circular table entry BIG ERROR\n");
    EXPECT_EQ(read_file(dir.file("monsters.txt")), read_file(dir.file("alone/monsters.txt")));
    EXPECT_EQ(read_file(dir.file("objects.txt")), old_contents);
    EXPECT_EQ(read_file(dir.file("other.txt")), old_contents);
    EXPECT_EQ(hidden_files(dir.path()), no_files);
}

// Starts sheetpaint in `dir`, sends it `sig` as soon as its temporary
// sheet exists, and gives the wait status; *pending tells whether the
// temporary file was seen.
int interrupt_sheetpaint(const ScratchDir &dir, std::vector<std::string> args, int sig,
                         bool *pending)
{
    args.insert(args.begin(), SHEETPAINT_PATH);
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // As run from a shell in the foreground, whatever the test runner
        // ignores.
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
        if (chdir(dir.path().c_str()) == 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    *pending = false;
    for (int waited = 0; waited < 10000 && !*pending; waited++) {  // ten seconds at most
        *pending = !hidden_files(dir.path()).empty();
        if (!*pending)
            usleep(1000);
    }
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(Outputs, ASignalEndsAPaintWithTheOldSheetIntactAndNoTemporaryFile)
{
    ScratchDir dir;
    // 200,000 tiles a strip each: some 150 MB of sheet, seconds of work.
    const std::string text = tile_text(1);
    const std::string colours = text.substr(0, text.find('#'));
    const std::string block = text.substr(text.find('#'));
    FILE *f = std::fopen(dir.file("big.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(colours.c_str(), f);
    for (int t = 0; t < 200000; t++)
        std::fwrite(block.data(), 1, block.size(), f);
    ASSERT_EQ(std::fclose(f), 0);

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        write_file(dir.file("s.ppm"), old_contents);
        bool pending;
        const int status = interrupt_sheetpaint(dir, {"-w", "1", "s.ppm", "big.txt"}, sig, &pending);
        EXPECT_TRUE(pending) << "no temporary sheet appeared";
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(read_file(dir.file("s.ppm")), old_contents);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, ASymbolicLinkStaysALinkAndItsFileGetsTheOutput)
{
    ScratchDir dir;
    write_file(dir.file("a.txt"), tile_text(3));
    write_file(dir.file("in.gif"), sheet_gif(4, 1));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " plain.ppm a.txt").status, 0);
    ASSERT_EQ(run_in(dir.path(), sheetcut + " in.gif plain.txt").status, 0);
    std::filesystem::create_directory(dir.file("art"));
    write_file(dir.file("art/real.ppm"), old_contents);
    std::filesystem::create_symlink("art/real.ppm", dir.file("link.ppm"));
    // A dangling link: the file it names is created.
    std::filesystem::create_symlink("art/new.txt", dir.file("dangling.txt"));

    auto r = run_in(dir.path(), sheetpaint + " link.ppm a.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = run_in(dir.path(), sheetcut + " in.gif dangling.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ppm")));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("link.ppm")), "art/real.ppm");
    EXPECT_EQ(read_file(dir.file("art/real.ppm")), read_file(dir.file("plain.ppm")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling.txt")));
    EXPECT_EQ(read_file(dir.file("art/new.txt")), read_file(dir.file("plain.txt")));
    EXPECT_EQ(hidden_files(dir.path()), no_files);
    EXPECT_EQ(hidden_files(dir.file("art")), no_files);
}

TEST(Outputs, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask)
{
    ScratchDir dir;
    write_file(dir.file("a.txt"), tile_text(3));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " plain.ppm a.txt").status, 0);
    const std::string sheet = read_file(dir.file("plain.ppm"));

    for (mode_t mode : {0444, 0600, 0751}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        write_file(dir.file("s.ppm"), old_contents);
        ASSERT_EQ(chmod(dir.file("s.ppm").c_str(), mode), 0);
        // Under a umask that would take bits away from a new file.
        auto r = run_in(dir.path(), "umask 077 && " + sheetpaint + " s.ppm a.txt");
        if (access(dir.file("s.ppm").c_str(), W_OK) == 0) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(read_file(dir.file("s.ppm")), sheet);
        } else {  // not root: a file the user may not write is refused
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "cannot open ppm file s.ppm\n");
            EXPECT_EQ(read_file(dir.file("s.ppm")), old_contents);
        }
        EXPECT_EQ(mode_of(dir.file("s.ppm")), mode);
    }
    const struct {
        const char *umask;
        mode_t mode;
    } fresh[] = {{"022", 0644}, {"027", 0640}, {"000", 0666}};
    for (const auto &c : fresh) {
        SCOPED_TRACE(std::string("umask ") + c.umask);
        std::filesystem::remove(dir.file("new.ppm"));
        auto r = run_in(dir.path(), std::string("umask ") + c.umask + " && " + sheetpaint +
                                        " new.ppm a.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(mode_of(dir.file("new.ppm")), c.mode);
    }
    EXPECT_EQ(hidden_files(dir.path()), no_files);
}

TEST(Outputs, ATargetWithTheLongestNameIsWrittenAllTheSame)
{
    ScratchDir dir;
    write_file(dir.file("a.txt"), tile_text(3));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " plain.ppm a.txt").status, 0);
    // 255 bytes: the temporary file's name must be shortened to fit.
    const std::string name = std::string(251, 'x') + ".ppm";
    write_file(dir.file(name), old_contents);
    auto r = run_in(dir.path(), sheetpaint + " " + name + " a.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file(name)), read_file(dir.file("plain.ppm")));
    EXPECT_EQ(hidden_files(dir.path()), no_files);
}

TEST(Outputs, AFileSizeLimitIsAWriteErrorThatLeavesTheOldFile)
{
    // 20 KB (dash counts 512-byte blocks): far less than either output,
    // which fill more than one output buffer, so the error comes while
    // writing and not only at the close.
    const std::string limit = "ulimit -f 40 && ";
    const struct {
        const char *target;
        std::string command;
        std::string err;
    } cases[] = {
        {"s.ppm", limit + sheetpaint + " -w 1 s.ppm a.txt", "error writing ppm file s.ppm\n"},
        // The strips kept for a PNG or GIF (a byte a pixel, 51 KB) reach
        // the limit before the sheet does.
        {"s.png", limit + sheetpaint + " -w 1 s.png a.txt", "error writing png file s.png\n"},
        {"s.gif", limit + sheetpaint + " -w 1 s.gif a.txt", "error writing gif file s.gif\n"},
        {"out.txt", limit + sheetcut + " in.gif out.txt", "error writing text file out.txt\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        ScratchDir dir;
        write_file(dir.file("a.txt"), tile_text(200));
        write_file(dir.file("in.gif"), sheet_gif(20, 15));
        write_file(dir.file(c.target), old_contents);
        auto r = run_in(dir.path(), c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file(c.target)), old_contents);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, TwoRunsWritingOneSheetAtOnceLeaveOneWholeSheet)
{
    ScratchDir dir;
    // Sheets of some 15 MB, moved three times to make room for the height:
    // long enough for the two runs to overlap.
    write_file(dir.file("a.txt"), tile_text(20000, 1));
    write_file(dir.file("b.txt"), tile_text(20000, 2));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " -w 1 a.ppm a.txt").status, 0);
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " -w 1 b.ppm b.txt").status, 0);
    const std::string a = read_file(dir.file("a.ppm")), b = read_file(dir.file("b.ppm"));
    ASSERT_NE(a, b);

    const auto results = testutil::run_all_in(
        dir.path(), {sheetpaint + " -w 1 s.ppm a.txt", sheetpaint + " -w 1 s.ppm b.txt"});
    for (const auto &r : results) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    const std::string sheet = read_file(dir.file("s.ppm"));
    EXPECT_TRUE(sheet == a || sheet == b) << "a sheet of " << sheet.size() << " bytes, neither run's";
    EXPECT_EQ(hidden_files(dir.path()), no_files);
}

TEST(Outputs, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten)
{
    const std::string tiles = tile_text(2);
    const std::string gif = sheet_gif(2, 1);
    const Failure cases[] = {
        {"sheetpaint, the same name", sheetpaint + " s.ppm s.ppm",
         "s.ppm is both an input and the output\n"},
        {"sheetpaint, a hard link", "ln s.ppm hard && " + sheetpaint + " hard a.txt s.ppm",
         "hard is both an input and the output\n"},
        {"sheetpaint, a symbolic link", "ln -s s.ppm soft && " + sheetpaint + " soft s.ppm",
         "soft is both an input and the output\n"},
        {"sheetcut, the same name", sheetcut + " in.gif in.gif",
         "in.gif is both an input and the output\n"},
        {"sheetcut, a hard link", "ln in.gif hard && " + sheetcut + " in.gif hard",
         "hard is both an input and the output\n"},
        {"sheetcut, a symbolic link", "ln -s in.gif soft && " + sheetcut + " in.gif soft",
         "soft is both an input and the output\n"},
        // Checked before the first pair is cut: monsters.txt is not written.
        {"sheetcut without arguments, the last output is the first input",
         "cp in.gif monsters.gif && cp in.gif objects.gif && ln -s monsters.gif other.txt && " +
             sheetcut,
         "other.txt is both an input and the output\n"},
    };
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        write_file(dir.file("s.ppm"), tiles);  // a tile text file by any other name
        write_file(dir.file("a.txt"), tiles);
        write_file(dir.file("in.gif"), gif);
        auto r = run_in(dir.path(), c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("s.ppm")), tiles);
        EXPECT_EQ(read_file(dir.file("in.gif")), gif);
        EXPECT_FALSE(file_exists(dir.file("monsters.txt")));
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, ASheetNamedLikeATileTextFileIsRefused)
{
    const std::string refused = " would overwrite a tile text file: the sheet's name comes first\n";
    const Failure cases[] = {
        {"the sheet's name left out", "monsters.txt objects.txt other.txt",
         "sheet monsters.txt" + refused + usage},
        {"in capitals", "A.TXT monsters.txt", "sheet A.TXT" + refused + usage},
        {"after -w", "-w 8 other.txt objects.txt", "sheet other.txt" + refused + usage},
    };
    const std::string tiles = tile_text(2);
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        for (const char *name : {"monsters.txt", "objects.txt", "other.txt", "A.TXT"})
            write_file(dir.file(name), tiles);
        auto r = run_in(dir.path(), sheetpaint + " " + c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        for (const char *name : {"monsters.txt", "objects.txt", "other.txt", "A.TXT"})
            EXPECT_EQ(read_file(dir.file(name)), tiles) << name;
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
    // Only the whole ".txt" ending counts.
    ScratchDir dir;
    write_file(dir.file("a.txt"), tiles);
    for (const char *sheet : {"sheettxt", "a.txt.ppm"}) {
        SCOPED_TRACE(sheet);
        auto r = run_in(dir.path(), sheetpaint + " " + sheet + " a.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(file_exists(dir.file(sheet)));
    }
}

}  // namespace
