// What sheetcut and sheetpaint leave on disk: a failed, interrupted or concurrent run
// never leaves a target half written, and no temporary file stays behind;
// links, permissions and file-size limits; outputs that would destroy an
// input refused; descriptors, pipes and FIFOs as targets, and readers
// that go away; links in shared folders, swapped or not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gifbuild.h"
#include "streambuf.h"
#include "testutil.h"
#include "tools.h"

using namespace gifbuild;
using namespace testutil;

namespace {

const std::string usage = "usage: sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] sheet txtfile ...\n";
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

// Writes a.txt, three tiles, and in.gif, a sheet of four tiles, into `dir`,
// and paints `name`.ppm and cuts `name`.txt from them: what the runs
// there are to write.
void write_inputs_and_outputs(const ScratchDir &dir, const std::string &name)
{
    write_file(dir.file("a.txt"), tile_text(3));
    write_file(dir.file("in.gif"), sheet_gif(4, 1));
    ASSERT_EQ(run_in(dir.path(), sheetpaint + " " + name + ".ppm a.txt").status, 0);
    ASSERT_EQ(run_in(dir.path(), sheetcut + " in.gif " + name + ".txt").status, 0);
}

// Each tool's run over what write_inputs_and_outputs leaves: its command,
// where TARGET stands for the output's name, the output's name, and the
// file that holds what the output must become.
const struct {
    std::string command;
    const char *target, *want;
} output_runs[] = {
    {sheetpaint + " TARGET a.txt", "s.ppm", "want.ppm"},
    {sheetcut + " in.gif TARGET", "s.txt", "want.txt"},
};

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
        {"colour lines and no tiles", sheetpaint + " s.ppm lines.txt lines.txt",
         "ppm sheet s.ppm not written: the tile text files hold no tiles\n"},
        {"a later file missing, with --if-changed", sheetpaint + " --if-changed -w 2 s.ppm a.txt gone.txt",
         "cannot open text file gone.txt\n"},
    };
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({
            {"a.txt", a}, {"b.txt", a}, {"tall.txt", tile_text(63)}, {"over.txt", over},
            {"lines.txt", a.substr(0, a.find('#'))}, {"s.ppm", old_contents},
        });
        auto r = run_in(dir.path(), c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(left_alone(dir, "s.ppm", old_contents));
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
        ScratchDir dir({{"in.gif", c.gif}, {"out.txt", old_contents}});
        for (const char *options : {"", "--if-changed "}) {
            auto r = run_in(dir.path(), c.env + sheetcut + " " + options + "in.gif out.txt");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_TRUE(left_alone(dir, "out.txt", old_contents));
        }
    }
}

TEST(Outputs, ADefaultCutFailingOnItsSecondPairKeepsTheFirstAndLeavesTheRest)
{
    ScratchDir dir({
        {"monsters.gif", sheet_gif(20, 2)}, {"objects.gif", circular_in_second_strip()}, {"other.gif", sheet_gif(3, 1)},
    });
    for (const char *name : {"monsters.txt", "objects.txt", "other.txt"})
        write_file(dir.file(name), old_contents);
    std::filesystem::create_directory(dir.file("alone"));
    ASSERT_EQ(run_in(dir.path(), sheetcut + " monsters.gif alone/monsters.txt").status, 0);

    auto r = run_in(dir.path(), sheetcut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "circular table entry BIG ERROR\n");
    EXPECT_EQ(read_file(dir.file("monsters.txt")), read_file(dir.file("alone/monsters.txt")));
    EXPECT_EQ(read_file(dir.file("objects.txt")), old_contents);
    EXPECT_TRUE(left_alone(dir, "other.txt", old_contents));
}

// What a run must not touch of a file it leaves in place: the file itself
// and its time.
struct identity {
    ino_t inode;
    timespec modified;
};

identity identity_of(const std::string &path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim};
}

bool same(const identity &a, const identity &b)
{
    return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec;
}

std::string sheet_gif_ending_in_filler(int tiles_across, int tiles_down, int tiles_in_last);

TEST(Outputs, IfChangedLeavesAnOutputOfTheSameBytesUntouchedAndReplacesAnyOther)
{
    struct Case {
        const char *label;
        std::string program, options, operands;
        std::vector<std::string> outputs;  // the files the run writes
        std::string begins = "";           // how the first output begins
    };
    // 300 tiles: a sheet of several compared blocks, whose last byte differs.
    const Case cases[] = {
        {"a ppm sheet", sheetpaint, "", "s.ppm a.txt", {"s.ppm"}},
        {"a png sheet", sheetpaint, "-w 7", "s.png a.txt", {"s.png"}},
        {"a gif sheet", sheetpaint, "-t 0,0,200", "s.gif a.txt", {"s.gif"}},
        {"a page", sheetpaint, "-w5", "p.html a.txt", {"p.html"}},
        {"a palette", sheetpaint, "", "c.gpl a.txt", {"c.gpl"}},
        {"a tileset and its sheet", sheetpaint, "", "t.tsx a.txt", {"t.tsx", "t.png"}},
        {"a cut", sheetcut, "-t 1,2,3", "in.gif out.txt", {"out.txt"}},
        // Its filler in entries 2 and 3: the colour lines are rewritten in
        // place once the tiles are written.
        {"a cut whose colour lines are put in order", sheetcut, "", "filler.gif out.txt", {"out.txt"},
         "A = (200, 0, 0)\nB = (0, 0, 200)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({
            {"a.txt", tile_text(300)}, {"in.gif", sheet_gif(20, 15)},
            {"filler.gif", sheet_gif_ending_in_filler(4, 2, 3)},
        });
        const std::string args = c.options + " " + c.operands;
        const std::string if_changed = c.program + " --if-changed " + args;
        auto r = run_in(dir.path(), c.program + " " + args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> expected;
        for (const std::string &name : c.outputs)
            expected.push_back(read_file(dir.file(name)));
        EXPECT_EQ(expected[0].compare(0, c.begins.size(), c.begins), 0) << expected[0];
        // Put into the past, so that a rewrite could not keep the time by chance.
        const auto past = [&] {
            const timespec then[2] = {{1000000000, 0}, {1000000000, 0}};
            for (const std::string &name : c.outputs)
                ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), then, 0), 0);
        };
        past();
        std::vector<identity> before;
        for (const std::string &name : c.outputs)
            before.push_back(identity_of(dir.file(name)));

        // The same bytes: nothing touched, the option wherever options stand.
        for (const std::string &run : {if_changed, c.program + " " + c.options + " --if-changed " + c.operands}) {
            SCOPED_TRACE(run);
            r = run_in(dir.path(), run);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            for (size_t i = 0; i < c.outputs.size(); i++) {
                EXPECT_TRUE(same(identity_of(dir.file(c.outputs[i])), before[i])) << c.outputs[i];
                EXPECT_EQ(read_file(dir.file(c.outputs[i])), expected[i]);
            }
            EXPECT_EQ(hidden_files(dir.path()), no_files);
        }

        // The first output one byte off at its end, the next cut short, a
        // third one missing: each is written again, the others untouched.
        std::string off = expected[0];
        off.back() = static_cast<char>(off.back() ^ 1);
        write_file(dir.file(c.outputs[0]), off);
        past();
        before[0] = identity_of(dir.file(c.outputs[0]));
        r = run_in(dir.path(), if_changed);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(read_file(dir.file(c.outputs[0])), expected[0]);
        EXPECT_FALSE(same(identity_of(dir.file(c.outputs[0])), before[0]));
        for (size_t i = 1; i < c.outputs.size(); i++)
            EXPECT_TRUE(same(identity_of(dir.file(c.outputs[i])), before[i])) << c.outputs[i];

        write_file(dir.file(c.outputs[0]), expected[0].substr(0, expected[0].size() - 1));
        std::filesystem::remove(dir.file(c.outputs.back()));
        r = run_in(dir.path(), if_changed);
        EXPECT_EQ(r.status, 0);
        for (size_t i = 0; i < c.outputs.size(); i++)
            EXPECT_EQ(read_file(dir.file(c.outputs[i])), expected[i]) << c.outputs[i];
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, IfChangedKeepsAnUnchangedTextFileOfAnUpdateOrADefaultCut)
{
    ScratchDir dir({
        {"monsters.gif", sheet_gif(20, 2)}, {"objects.gif", sheet_gif(3, 1)}, {"other.gif", sheet_gif(5, 2)},
    });
    ASSERT_EQ(run_in(dir.path(), sheetcut).status, 0);
    const std::string objects = read_file(dir.file("objects.txt"));
    const timespec then[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char *name : {"monsters.txt", "objects.txt", "other.txt"})
        ASSERT_EQ(utimensat(AT_FDCWD, dir.file(name).c_str(), then, 0), 0);
    const identity monsters = identity_of(dir.file("monsters.txt"));
    const identity other = identity_of(dir.file("other.txt"));
    // objects.txt edited by hand: the default cut puts it back alone.
    write_file(dir.file("objects.txt"), old_contents);

    auto r = run_in(dir.path(), sheetcut + " --if-changed");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(same(identity_of(dir.file("monsters.txt")), monsters));
    EXPECT_TRUE(same(identity_of(dir.file("other.txt")), other));
    EXPECT_EQ(read_file(dir.file("objects.txt")), objects);

    // An update from the sheet it was cut from gives the file back byte for byte.
    r = run_in(dir.path(), sheetcut + " -u --if-changed monsters.gif monsters.txt >summary");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("summary")), "0 changed, 0 added, 0 removed: 40 tiles before, 40 after\n");
    EXPECT_TRUE(same(identity_of(dir.file("monsters.txt")), monsters));
    r = run_in(dir.path(), sheetcut + " --if-changed -u other.gif monsters.txt >summary");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(same(identity_of(dir.file("monsters.txt")), monsters));
    std::filesystem::remove(dir.file("summary"));
    EXPECT_EQ(hidden_files(dir.path()), no_files);
}

// Starts `args` (a program and its arguments) in `dir` with `env` added
// to the environment, as a shell in the foreground would: with SIGINT,
// SIGTERM and SIGHUP at their defaults, whatever the test runner ignores.
pid_t start_in_foreground(const ScratchDir &dir, std::vector<std::string> args,
                          std::vector<std::string> env = {})
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            std::signal(s, SIG_DFL);
        for (std::string &setting : env)
            putenv(&setting[0]);
        if (chdir(dir.path().c_str()) == 0)
            execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Starts sheetpaint in `dir`, sends it `sig` as soon as its temporary
// sheet exists, and gives the wait status; *pending tells whether the
// temporary file was seen.
int interrupt_sheetpaint(const ScratchDir &dir, std::vector<std::string> args, int sig,
                         bool *pending)
{
    args.insert(args.begin(), SHEETPAINT_PATH);
    const pid_t pid = start_in_foreground(dir, args);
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
        EXPECT_TRUE(left_alone(dir, "s.ppm", old_contents));
    }
}

TEST(Outputs, ASymbolicLinkStaysALinkAndItsFileGetsTheOutput)
{
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(write_inputs_and_outputs(dir, "plain"));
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
    ScratchDir dir({{"a.txt", tile_text(3)}});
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
    ScratchDir dir({{"a.txt", tile_text(3)}});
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
        ScratchDir dir({{"a.txt", tile_text(200)}, {"in.gif", sheet_gif(20, 15)}, {c.target, old_contents}});
        auto r = run_in(dir.path(), c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(left_alone(dir, c.target, old_contents));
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
    // The output reached as an input is named in the message.
    auto both = [](const char *label, const std::string &command, const std::string &output) {
        return Failure{label, command, output + " is both an input and the output\n"};
    };
    const Failure cases[] = {
        both("sheetpaint, the same name", sheetpaint + " s.ppm s.ppm", "s.ppm"),
        both("sheetpaint, a hard link", "ln s.ppm hard && " + sheetpaint + " hard a.txt s.ppm", "hard"),
        both("sheetpaint, a symbolic link", "ln -s s.ppm soft && " + sheetpaint + " soft s.ppm", "soft"),
        both("sheetcut, the same name", sheetcut + " in.gif in.gif", "in.gif"),
        both("sheetcut, a hard link", "ln in.gif hard && " + sheetcut + " in.gif hard", "hard"),
        both("sheetcut, a symbolic link", "ln -s in.gif soft && " + sheetcut + " in.gif soft", "soft"),
        // Checked before the first pair is cut: monsters.txt is not written.
        both("sheetcut without arguments, the last output is the first input",
             "cp in.gif monsters.gif && cp in.gif objects.gif && ln -s monsters.gif other.txt && " + sheetcut,
             "other.txt"),
    };
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        // s.ppm: a tile text file by any other name.
        ScratchDir dir({{"s.ppm", tiles}, {"a.txt", tiles}, {"in.gif", gif}});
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
    ScratchDir dir({{"a.txt", tiles}});
    for (const char *sheet : {"sheettxt", "a.txt.ppm"}) {
        SCOPED_TRACE(sheet);
        auto r = run_in(dir.path(), sheetpaint + " " + sheet + " a.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(file_exists(dir.file(sheet)));
    }
}

// The user that the shared-folder tests put links and files in the name
// of: nobody, whom a run as root can act as.
struct other_user {
    uid_t uid;
    gid_t gid;
};

// False, with the reason, where there is no other user to act as.
bool find_other_user(other_user &user, std::string &why)
{
    if (geteuid() != 0) {
        why = "not run as root: cannot make files and links of another user";
        return false;
    }
    const passwd *pw = getpwnam("nobody");
    if (!pw) {
        why = "no user nobody";
        return false;
    }
    user = {pw->pw_uid, pw->pw_gid};
    return true;
}

uid_t owner_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// A shell command's group, so that run_in's redirection of standard error
// takes in every command of it.
std::string group(const std::string &commands) { return "{ " + commands + "; }"; }

// `command`, its exit status then written to the file "status".
std::string recorded(const std::string &command) { return group(command + "; echo $? > status"); }

// A sheet as sheet_gif draws it whose last strip ends, from slot
// `tiles_in_last` on, with the filler in colours 2 and 3: sheetcut makes
// them colour lines 0 and 1, and rewrites the text written so far.
std::string sheet_gif_ending_in_filler(int tiles_across, int tiles_down, int tiles_in_last)
{
    const int width = tiles_across * 16, height = tiles_down * 16;
    std::vector<uint8_t> px;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const bool filler = y >= height - 16 && x >= tiles_in_last * 16;
            px.push_back(static_cast<uint8_t>(filler ? 2 + x % 2 : (x / 4 + y / 4 * 3 + x / 16) % 4));
        }
    return gif(width, height, four, px);
}

TEST(Outputs, ATargetThatIsADescriptorOrAStreamGetsTheBytesTheFileWould)
{
    // 62 strips of a PPM need no move; 70 at one tile across do.
    const std::string tiles = tile_text(30), tall = tile_text(70, 1);
    const std::string gif = sheet_gif_ending_in_filler(8, 6, 5);
    ScratchDir wants({{"a.txt", tiles}, {"tall.txt", tall}, {"in.gif", gif}});
    ASSERT_EQ(run_in(wants.path(), sheetpaint + " -w 4 s.ppm a.txt").status, 0);
    ASSERT_EQ(run_in(wants.path(), sheetpaint + " -w 1 tall.ppm tall.txt").status, 0);
    ASSERT_EQ(run_in(wants.path(), sheetcut + " in.gif s.txt").status, 0);
    const std::string ppm = read_file(wants.file("s.ppm")), tall_ppm = read_file(wants.file("tall.ppm"));
    const std::string text = read_file(wants.file("s.txt"));
    ASSERT_EQ(text.substr(0, text.find('\n')), "A = (200, 0, 0)") << "no colour lines reordered";

    const auto paint = [](const std::string &target) { return sheetpaint + " -w 4 " + target + " a.txt"; };
    const auto cut = [](const std::string &target) { return sheetcut + " in.gif " + target; };
    const std::string paint_tall = sheetpaint + " -w 1 /proc/self/fd/1 tall.txt";
    const struct {
        const char *label;
        std::string command;  // leaves in "log" what the target got
        std::string before;   // what "log" held before
        const std::string &want;
    } cases[] = {
        {"/dev/stdout appended to a log, a text file", "echo line > log && " + recorded(cut("/dev/stdout") + " >> log"),
         "line\n", text},
        {"/dev/stdout appended to a log, a PPM", "echo line > log && " + recorded(paint("/dev/stdout") + " >> log"),
         "line\n", ppm},
        {"/dev/stdout into a pipe, a text file reordered", recorded(cut("/dev/stdout")) + " | cat > log", "", text},
        {"/dev/stdout into a pipe, a PPM", recorded(paint("/dev/stdout")) + " | cat > log", "", ppm},
        {"/proc/self/fd/1 into a pipe, a PPM grown past 62 strips", recorded(paint_tall) + " | cat > log", "",
         tall_ppm},
        {"/dev/fd/5 on a file deleted", "exec 5>gone 6<gone && rm gone && " + recorded(cut("/dev/fd/5")) + " && cat <&6 > log",
         "", text},
        {"a link to /dev/stdout", "ln -s /dev/stdout out && " + recorded(paint("out") + " > log"), "", ppm},
        {"a FIFO with a reader, a PPM", "mkfifo f && " + group("cat f > log & " + recorded(paint("f")) + "; wait"), "",
         ppm},
        {"a FIFO with a reader, a text file", "mkfifo f && " + group("cat f > log & " + recorded(cut("f")) + "; wait"),
         "", text},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"a.txt", tiles}, {"tall.txt", tall}, {"in.gif", gif}});
        std::filesystem::create_directory(dir.file("tmp"));
        auto r = run_in(dir.path(), "TMPDIR=$PWD/tmp && export TMPDIR && " + group(c.command));
        EXPECT_EQ(read_file(dir.file("status")), "0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(dir.file("log")) == c.before + c.want)
            << read_file(dir.file("log")).size() << " bytes, not " << c.before.size() + c.want.size();
        EXPECT_EQ(hidden_files(dir.path()), no_files);
        EXPECT_EQ(testutil::list_dir(dir.file("tmp")), no_files);
        EXPECT_FALSE(file_exists(dir.file("gone (deleted)")));
        if (c.command.find("ln -s") != std::string::npos) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out")));
        }
    }
}

TEST(Outputs, AReaderThatGoesAwayEndsTheRunWithAWriteError)
{
    // Outputs of some 250 KB and 600 KB: more than a pipe holds once its
    // reader has gone.
    const std::string tiles = tile_text(800);
    const std::string gif = sheet_gif(20, 40);
    // A hang ends as status 124 rather than never.
    const std::string paint = "timeout 60 " + sheetpaint + " ";
    const std::string cut = "timeout 60 " + sheetcut + " in.gif ";
    const Failure cases[] = {
        {"sheetcut to /dev/stdout", recorded(cut + "/dev/stdout") + " | head -c 10 > /dev/null",
         "error writing text file /dev/stdout\n"},
        {"sheetpaint to /dev/stdout", recorded(paint + "/dev/stdout a.txt") + " | head -c 10 > /dev/null",
         "error writing ppm file /dev/stdout\n"},
        {"sheetpaint to a FIFO", "mkfifo s.ppm && " + group("head -c 10 s.ppm > /dev/null & " +
                                                           recorded(paint + "s.ppm a.txt") + "; wait"),
         "error writing ppm file s.ppm\n"},
        {"sheetcut to a FIFO",
         "mkfifo s.txt && " + group("head -c 10 s.txt > /dev/null & " + recorded(cut + "s.txt") + "; wait"),
         "error writing text file s.txt\n"},
    };
    for (const Failure &c : cases) {
        SCOPED_TRACE(c.label);
        ScratchDir dir({{"a.txt", tiles}, {"in.gif", gif}});
        std::filesystem::create_directory(dir.file("tmp"));
        auto r = run_in(dir.path(), "TMPDIR=$PWD/tmp && export TMPDIR && " + group(c.command));
        EXPECT_EQ(read_file(dir.file("status")), "1\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(hidden_files(dir.path()), no_files);
        EXPECT_EQ(testutil::list_dir(dir.file("tmp")), no_files);
    }
}

TEST(Outputs, AStandardErrorWhoseReaderQuitsFailsNoRun)
{
    // Each file, read as monsters.txt, warns of ten names unlike the
    // catalogue's as it is read: some 400 KB of warnings while the sheet
    // is still to be written, far more than a pipe holds.
    ScratchDir dir({{"monsters.txt", tile_text(12)}});
    std::string files;
    for (int i = 0; i < 400; i++)
        files += " monsters.txt";
    for (const char *sheet : {"s.png", "s.ppm"}) {
        SCOPED_TRACE(sheet);
        const std::string want = std::string("want") + std::strchr(sheet, '.');
        ASSERT_EQ(run_in(dir.path(), sheetpaint + " " + want + files).status, 0);
        auto r = run_in(dir.path(), group(recorded(sheetpaint + " " + sheet + files + " 2>&1") + " | head -1 > /dev/null"));
        EXPECT_EQ(read_file(dir.file("status")), "0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_file(dir.file(sheet)) == read_file(dir.file(want)));
        EXPECT_EQ(hidden_files(dir.path()), no_files);
    }
}

TEST(Outputs, ASignalAsTheOutputGoesIntoPlaceLeavesTheRunItsOwnStatus)
{
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(write_inputs_and_outputs(dir, "want"));
    const struct {
        std::vector<std::string> args;
        const char *target, *want;
    } runs[] = {
        {{SHEETPAINT_PATH, "s.ppm", "a.txt"}, "s.ppm", "want.ppm"},
        {{SHEETCUT_PATH, "in.gif", "s.txt"}, "s.txt", "want.txt"},
    };
    for (const auto &run : runs)
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(run.target) + ", " + strsignal(sig));
            write_file(dir.file(run.target), old_contents);
            const char *asan = std::getenv("ASAN_OPTIONS");
            const pid_t pid = start_in_foreground(
                dir, run.args,
                {"LD_PRELOAD=" + std::string(RENAMESIGNAL_PATH), "RENAMESIGNAL=" + std::to_string(sig),
                 std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"});
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_TRUE(read_file(dir.file(run.target)) == read_file(dir.file(run.want))) << "not the output";
            EXPECT_EQ(hidden_files(dir.path()), no_files);
        }
}

TEST(Outputs, AReplacementNeverKeepsASetuidOrSetgidBit)
{
    other_user other = {};
    std::string why;
    const bool as_other = find_other_user(other, why);
    ScratchDir dir;
    ASSERT_NO_FATAL_FAILURE(write_inputs_and_outputs(dir, "want"));
    const struct {
        mode_t mode, kept;
        bool others;  // the file is the other user's (as root only)
    } cases[] = {
        {04755, 0755, false}, {02750, 0750, false}, {06777, 0777, false},
        {01644, 01644, false}, {04777, 0777, true}, {06755, 0755, true},
    };
    for (const auto &tool : output_runs)
        for (const auto &c : cases) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
            SCOPED_TRACE(std::string(tool.target) + ", mode " + mode + (c.others ? ", another user's" : ""));
            if (c.others && !as_other)
                continue;
            const std::string target = dir.file(tool.target);
            write_file(target, old_contents);
            if (c.others) {
                ASSERT_EQ(chown(target.c_str(), other.uid, other.gid), 0);
            }
            ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
            auto r = run_in(dir.path(), replace_all(tool.command, "TARGET", tool.target));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(read_file(target) == read_file(dir.file(tool.want))) << "not the output";
            EXPECT_EQ(mode_of(target), c.kept) << std::oct << mode_of(target);
            EXPECT_EQ(owner_of(target), c.others ? other.uid : geteuid());
            std::filesystem::remove(target);
        }
    if (!as_other)
        std::printf("another user's files not tried: %s\n", why.c_str());
}

TEST(Outputs, ALinkInASharedFolderIsFollowedOnlyWhenTheUserOrTheFolderOwnerMadeIt)
{
    other_user other;
    std::string why;
    if (!find_other_user(other, why))
        GTEST_SKIP() << why;
    const struct {
        const char *label;
        mode_t mode;          // of the folder "pub", which holds the link
        bool others_folder;   // "pub" is the other user's
        bool others_link;     // the link is the other user's
        bool on_the_way;      // the link is "pub/art", a folder of the path
        bool followed;
    } cases[] = {
        {"another's link in a sticky folder everyone may write", 01777, false, true, false, false},
        {"another's link to a folder on the way", 01777, false, true, true, false},
        {"the user's own link there", 01777, false, false, false, true},
        {"a link of the folder's owner", 01777, true, true, false, true},
        {"another's link in a folder that is not sticky", 0777, false, true, false, true},
        {"another's link in a sticky folder only its group may write", 01775, false, true, false, true},
    };
    for (const auto &c : cases)
        for (const auto &tool : output_runs) {
            SCOPED_TRACE(std::string(c.label) + ", " + tool.target);
            ScratchDir dir;
            ASSERT_NO_FATAL_FAILURE(write_inputs_and_outputs(dir, "want"));
            std::filesystem::create_directory(dir.file("art"));
            const std::string real = dir.file("art/") + tool.target;
            write_file(real, old_contents);
            const std::string pub = dir.file("pub");
            std::filesystem::create_directory(pub);
            ASSERT_EQ(chmod(pub.c_str(), c.mode), 0);
            if (c.others_folder) {
                ASSERT_EQ(chown(pub.c_str(), other.uid, other.gid), 0);
            }
            const std::string link = c.on_the_way ? pub + "/art" : pub + "/" + tool.target;
            std::filesystem::create_symlink(c.on_the_way ? "../art" : std::string("../art/") + tool.target, link);
            if (c.others_link) {
                ASSERT_EQ(lchown(link.c_str(), other.uid, other.gid), 0);
            }
            const std::string target = std::string(c.on_the_way ? "pub/art/" : "pub/") + tool.target;
            std::string command = tool.command;
            command.replace(command.find("TARGET"), 6, target);

            auto r = run_in(dir.path(), command);
            if (c.followed) {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(read_file(real) == read_file(dir.file(tool.want))) << "not the output";
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, target + " is a symbolic link in a shared folder: not followed\n");
                EXPECT_TRUE(read_file(real) == old_contents) << "written over";
            }
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            EXPECT_EQ(hidden_files(pub), no_files);
            EXPECT_EQ(hidden_files(dir.file("art")), no_files);
        }
}

// Started as `user`: swaps the entry `name` of the folder `pub`, a file
// of the user's own (setuid, as a tool that copied the status it first saw
// would pass on), with a link to `canary`, as fast as it can until killed:
// a tool that takes the name's status and then follows the link is turned
// onto the canary.
pid_t start_swapping(const std::string &pub, const char *name, const std::string &canary, const other_user &user)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0)
        _exit(127);
    const int folder = open(pub.c_str(), O_RDONLY | O_DIRECTORY);
    const int fd = folder < 0 ? -1 : openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || fchmod(fd, 04777) != 0)
        _exit(127);
    close(fd);
    for (;;) {
        struct stat st;
        const bool named = fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        const bool spare = fstatat(folder, "spare", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        // A tool that replaced the link left two files: a link again.
        if (!named && !spare) {
            unlinkat(folder, "spare", 0);
            symlinkat(canary.c_str(), folder, "spare");
        }
        renameat2(folder, name, folder, "spare", RENAME_EXCHANGE);
    }
}

TEST(Outputs, ALinkSwappedInASharedFolderNeverTurnsTheOutputOntoAnotherFile)
{
    other_user attacker;
    std::string why;
    if (!find_other_user(attacker, why))
        GTEST_SKIP() << why;
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the attacker reaches "pub"
    const std::string pub = dir.file("pub");
    std::filesystem::create_directory(pub);
    ASSERT_EQ(chmod(pub.c_str(), 01777), 0);  // as /tmp
    std::filesystem::create_directory(dir.file("private"));
    ASSERT_EQ(chmod(dir.file("private").c_str(), 0700), 0);
    const std::string canary = dir.file("private/canary");
    const std::string canary_text = "root's alone\n";
    write_file(canary, canary_text);
    ASSERT_EQ(chmod(canary.c_str(), 0600), 0);
    write_file(dir.file("a.txt"), tile_text(3));
    write_file(dir.file("in.gif"), sheet_gif(4, 1));
    write_file(dir.file("x"), "");
    write_file(dir.file("y"), "");
    if (renameat2(AT_FDCWD, dir.file("x").c_str(), AT_FDCWD, dir.file("y").c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "the file system cannot exchange two names: " << std::strerror(errno);

    // Each tool, a few hundred tries in all: before the mend some one in
    // four replaced the canary.
    const struct {
        const char *name;
        std::string command;
    } tools[] = {
        {"race.png", sheetpaint + " pub/race.png a.txt"},
        {"race.txt", sheetcut + " in.gif pub/race.txt"},
    };
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.name);
        const pid_t swapper = start_swapping(pub, tool.name, canary, attacker);
        ASSERT_GT(swapper, 0);
        struct stopper {
            pid_t pid;
            ~stopper()
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } stop{swapper};
        for (int waited = 0; waited < 10000 && !std::filesystem::is_symlink(pub + "/spare") &&
                             !std::filesystem::is_symlink(pub + "/" + tool.name);
             waited++)  // ten seconds at most
            usleep(1000);
        const std::string refused = std::string("pub/") + tool.name + " is a symbolic link in a shared folder: not followed\n";
        for (int i = 0; i < 150; i++) {
            // A run that left the name as root's own would end the attack,
            // which can move only its own entries of a sticky folder: the
            // name is given back.
            for (const char *name : {tool.name, "spare"}) {
                const std::string path = pub + "/" + name;
                if (owner_of(path) == 0)
                    lchown(path.c_str(), attacker.uid, attacker.gid);
            }
            auto r = run_in(dir.path(), tool.command);
            ASSERT_TRUE((r.status == 0 && r.err.empty()) || (r.status == 1 && r.err == refused))
                << "try " << i << ": status " << r.status << ", " << r.err;
            struct stat st;
            ASSERT_EQ(lstat(canary.c_str(), &st), 0) << "try " << i;
            ASSERT_TRUE(read_file(canary) == canary_text) << "try " << i << ": the canary written over";
            ASSERT_EQ(st.st_uid, 0u) << "try " << i;
            ASSERT_EQ(st.st_mode & 07777, 0600u) << "try " << i;
        }
    }
    EXPECT_EQ(hidden_files(pub), no_files);
    EXPECT_EQ(testutil::list_dir(dir.file("private")), std::vector<std::string>{"canary"});
}

}  // namespace

// Two owners' buffers at once: each lends its own, a stream opened while
// all of an owner's are lent keeps the library's buffer, a close frees one
// for the next stream, and streams that share no buffer keep their bytes
// apart however their writes interleave.
TEST(StreamBuffers, EachOwnerLendsItsOwnAndTakesThemBackAtClose)
{
    ScratchDir dir;
    const auto first = std::make_unique<stream_buffers<1>>();
    const auto second = std::make_unique<stream_buffers<1>>();
    const auto open = [&dir](const char *name) {
        std::FILE *file = std::fopen(dir.file(name).c_str(), "w+b");
        EXPECT_NE(file, nullptr);
        return file;
    };
    // The size of a stream's buffer, once a write has made it.
    const auto buffer_of = [](std::FILE *file) {
        std::fputc('x', file);
        return __fbufsize(file);
    };
    std::FILE *a = open("a"), *unlent = open("unlent"), *b = open("b");
    first->lend(a);
    first->lend(unlent);
    second->lend(b);
    EXPECT_EQ(buffer_of(a), STREAM_BUFFER);
    EXPECT_NE(buffer_of(unlent), STREAM_BUFFER);
    EXPECT_EQ(buffer_of(b), STREAM_BUFFER);
    EXPECT_EQ(first->close(a), 0);
    EXPECT_EQ(std::fclose(unlent), 0);
    std::FILE *c = open("c");
    first->lend(c);
    EXPECT_EQ(buffer_of(c), STREAM_BUFFER);

    // Three buffers' worth each, written a byte of each in turn.
    const std::size_t more = 3 * STREAM_BUFFER;
    for (std::size_t i = 0; i < more; i++) {
        std::fputc('c', c);
        std::fputc('b', b);
    }
    EXPECT_EQ(first->close(c), 0);
    EXPECT_EQ(second->close(b), 0);
    EXPECT_EQ(read_file(dir.file("c")), "x" + std::string(more, 'c'));
    EXPECT_EQ(read_file(dir.file("b")), "x" + std::string(more, 'b'));
}
