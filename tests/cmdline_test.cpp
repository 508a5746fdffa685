// The command line: the option parser on its own, then the options every
// tool shares (--help and --version on standard output with exit status 0,
// given alone; a mistake's usage stays on standard error) and the tools'
// own options read as getopt reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdline.h"
#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

// What the parser found, in a form a table can hold: the options as
// "u w=8", then where the operands begin, or the error.
std::string parse(std::vector<std::string> args)
{
    // u and v are flags, w takes a value: enough for clusters of both;
    // --keep a long option.
    const std::vector<option_rule> table = {{'u', false}, {'v', false}, {'w', true}, {0, false, "keep"}};
    args.insert(args.begin(), "tool");
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const parsed_options parsed = parse_options(static_cast<int>(args.size()), argv.data(), table);
    std::string found;
    for (const option_found &option : parsed.options) {
        found += found.empty() ? "" : " ";
        if (option.word)
            found += std::string("--") + option.word;
        else
            found += option.letter;
        if (option.value)
            found += std::string("=") + option.value;
    }
    switch (parsed.error) {
    case option_error::none:
        return found + " | operands from " + std::to_string(parsed.first_operand);
    case option_error::unknown:
        return found + " | unknown " + (parsed.error_letter ? std::string(1, parsed.error_letter) : "long") +
               " in " + std::to_string(parsed.error_index);
    case option_error::missing_value:
        return found + " | no value for " + std::string(1, parsed.error_letter) + " in " +
               std::to_string(parsed.error_index);
    }
    return "impossible";
}

TEST(ParseOptions, ReadsTheCommandLineAsGetoptDoes)
{
    struct Case {
        std::vector<std::string> args;
        std::string parsed;
    };
    const Case cases[] = {
        {{}, " | operands from 1"},
        {{"s", "a"}, " | operands from 1"},
        {{"-w8", "s", "a"}, "w=8 | operands from 2"},
        {{"-w", "8", "s", "a"}, "w=8 | operands from 3"},
        // The next argument is the value whatever it looks like.
        {{"-w", "-4", "s"}, "w=-4 | operands from 3"},
        {{"-w", "--", "s"}, "w=-- | operands from 3"},
        {{"-wu", "s"}, "w=u | operands from 2"},
        {{"-w"}, " | no value for w in 1"},
        {{"-u", "-w"}, "u | no value for w in 2"},
        {{"-uvw"}, "u v | no value for w in 1"},
        {{"-uv", "s"}, "u v | operands from 2"},
        {{"-uvw8", "s"}, "u v w=8 | operands from 2"},
        {{"-uw", "8", "s"}, "u w=8 | operands from 3"},
        {{"-w8", "-u", "-w", "3", "s"}, "w=8 u w=3 | operands from 5"},
        {{"-q", "s", "a"}, " | unknown q in 1"},
        {{"-u", "-vq", "s"}, "u v | unknown q in 2"},
        {{"-u-"}, "u | unknown - in 1"},
        {{"--help", "s", "a"}, " | unknown long in 1"},
        {{"-u", "--foo"}, "u | unknown long in 2"},
        // A long option among the letters, in any order; its name whole.
        {{"--keep", "-uw8", "s"}, "--keep u w=8 | operands from 3"},
        {{"-w", "3", "--keep", "--keep", "-v", "s"}, "w=3 --keep --keep v | operands from 6"},
        {{"-w", "--keep", "s"}, "w=--keep | operands from 3"},
        {{"--keep", "--", "--keep"}, "--keep | operands from 3"},
        {{"--kee", "s"}, " | unknown long in 1"},
        {{"--keep=1", "s"}, " | unknown long in 1"},
        {{"--keeps", "s"}, " | unknown long in 1"},
        {{"-u", "--", "s", "--keep"}, "u | operands from 3"},
        {{"--", "-x.txt", "a"}, " | operands from 2"},
        {{"-u", "--"}, "u | operands from 3"},
        {{"--", "--", "a"}, " | operands from 2"},
        {{"-", "a"}, " | operands from 1"},
        {{"-u", "-", "-v"}, "u | operands from 2"},
        // The first operand ends the options: what follows is operands.
        {{"s", "-u", "--help"}, " | operands from 1"},
        {{"-u", "s", "-w", "8"}, "u | operands from 2"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &arg : c.args)
            line += " " + arg;
        SCOPED_TRACE(line);
        EXPECT_EQ(parse(c.args), c.parsed);
    }
}

struct Tool {
    const char *name;
    std::string path;
    std::vector<std::string> forms;  // each usage line that --help must show
    int trouble;                     // exit status of a failure
};

const Tool tools[] = {
    {"sheetcut", SHEETCUT_PATH,
     {"usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n", "\n       sheetcut [-u] [-t R,G,B] [--if-changed]\n",
      "sheetcut --help | --version\n"},
     1},
    {"sheetpaint", SHEETPAINT_PATH,
     {"usage: sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] sheet txtfile ...\n",
      "sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] page.html txtfile ...\n", "sheetpaint --help | --version\n"},
     1},
    {"tilediff", TILEDIFF_PATH,
     {"usage: tilediff old.txt new.txt [page.html]\n",
      "tilediff path old-file old-hex old-mode new-file new-hex new-mode\n",
      "tilediff --help | --version\n"},
     2},
};

TEST(CommandLine, HelpAndVersionGoToStandardOutputAndExitZero)
{
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.name);
        ScratchDir dir;
        auto r = run_in(dir.path(), quote(tool.path) + " --help >help");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string help = read_file(dir.file("help"));
        for (const std::string &form : tool.forms)
            EXPECT_NE(help.find(form), std::string::npos) << form << " is not in\n" << help;

        r = run_in(dir.path(), quote(tool.path) + " --version >version");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file("version")), std::string(tool.name) + " " + TILES_VERSION + "\n");

        // Output that could not be written is no success.
        for (const char *option : {"--help", "--version"}) {
            r = run_in(dir.path(), quote(tool.path) + " " + option + " >/dev/full");
            EXPECT_EQ(r.status, tool.trouble) << option;
            EXPECT_EQ(r.err, "error writing standard output\n") << option;
        }
    }
}

const std::string sheetcut_usage = "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n";
const std::string sheetpaint_usage = "usage: sheetpaint [-w tiles-across] [-t R,G,B] [--if-changed] sheet txtfile ...\n";
const std::string tilediff_usage = "usage: tilediff [-p path] old.txt new.txt [page.html]\n";

TEST(CommandLine, TheOptionsCountOnlyAlone)
{
    // With other arguments they are unknown options where an option may
    // stand, and file names after the first file name.
    struct Case {
        std::string path, args, err;
        int status;
    };
    const Case cases[] = {
        {SHEETCUT_PATH, "--help out.txt", sheetcut_usage, 1},
        {SHEETCUT_PATH, "--version --help", sheetcut_usage, 1},
        {SHEETCUT_PATH, "-- --help out.txt", "cannot open gif file --help\n", 1},
        {SHEETPAINT_PATH, "--help sheet.ppm a.txt", sheetpaint_usage, 1},
        {SHEETPAINT_PATH, "sheet.ppm --help", "cannot open text file --help\n", 1},
        {TILEDIFF_PATH, "--help --version", tilediff_usage, 2},
        {TILEDIFF_PATH, "a.txt --version", "cannot open text file a.txt\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir;
        const auto r = run_in(dir.path(), quote(c.path) + " " + c.args + " >out");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("out")), "");
    }
}

// A tile text file of one tile, and the same with one pixel changed.
const std::string one_tile = read_file(std::string(TEST_DATA_DIR) + "/diamond.txt");
const std::string one_pixel_changed = [] {
    std::string text = one_tile;
    text[text.find("{\n  A") + 4] = 'B';
    return text;
}();

TEST(CommandLine, AnArgumentBeginningWithADashIsAnOptionUntilTheFirstName)
{
    struct Case {
        std::string path, args;
        std::string err;  // the whole of standard error
        int status;
        std::string out;  // standard output
        std::vector<std::string> written;  // the files made by the run
    };
    const std::string paint = SHEETPAINT_PATH, cut = SHEETCUT_PATH, diff = TILEDIFF_PATH,
                      merge = TILEMERGE_PATH;
    const std::string changes = "changed 0 (unknown): 1 pixel\n"
                                "1 changed, 0 added, 0 removed: 1 tiles before, 1 after\n";
    const Case cases[] = {
        // No sheet named "-q", nor the tile text file painted over.
        {paint, "-q -x.txt", sheetpaint_usage, 1, "", {}},
        {paint, "-w 2 -q s.ppm -x.txt", sheetpaint_usage, 1, "", {}},
        {paint, "-w2 -x.txt s.ppm", sheetpaint_usage, 1, "", {}},
        {paint, "-- -s.ppm -x.txt", "", 0, "", {"-s.ppm"}},
        {paint, "-w1 -- -s.ppm -x.txt", "", 0, "", {"-s.ppm"}},
        {paint, "s.ppm -- -x.txt", "cannot open text file --\n", 1, "", {}},
        // --if-changed is an option like the others, of the two tools
        // that write sheets and text files alone.
        {paint, "--if-changed -w1 -- -s.ppm -x.txt", "", 0, "", {"-s.ppm"}},
        {paint, "-w1 --if-changed -- -s.ppm -x.txt", "", 0, "", {"-s.ppm"}},
        {paint, "s.ppm --if-changed -x.txt", "cannot open text file --if-changed\n", 1, "", {}},
        {paint, "--if-change s.ppm -x.txt", sheetpaint_usage, 1, "", {}},
        {cut, "--if-changed -u in.gif -x.txt", "cannot open gif file in.gif\n", 1, "", {}},
        {cut, "--if-changed=yes in.gif -x.txt", sheetcut_usage, 1, "", {}},
        {diff, "--if-changed -x.txt new.txt", tilediff_usage, 2, "", {}},
        {merge, "--if-changed -x.txt -x.txt new.txt", "usage: tilemerge base.txt ours.txt theirs.txt\n", 2, "", {}},
        {diff, "-x.txt new.txt", tilediff_usage, 2, "", {}},
        {diff, "-x.txt new.txt page.html", tilediff_usage, 2, "", {}},
        {diff, "--version new.txt", tilediff_usage, 2, "", {}},
        {diff, "-- -x.txt new.txt", "", 1, changes, {}},
        {diff, "-- -x.txt new.txt -p.html", "", 1, changes, {"-p.html"}},
        {diff, "-- /dev/null -x.txt", "", 1,
         "added 0 (unknown)\n0 changed, 1 added, 0 removed: 0 tiles before, 1 after\n", {}},
        {diff, "new.txt -x.txt", "", 1, changes, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir({{"-x.txt", one_tile}, {"new.txt", one_pixel_changed}});
        const auto r = run_in(dir.path(), quote(c.path) + " " + c.args + " >out");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(read_file(dir.file("out")), c.out);
        std::vector<std::string> names = {"-x.txt", "new.txt", "out"};
        names.insert(names.end(), c.written.begin(), c.written.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(list_dir(dir.path()), names);
        EXPECT_EQ(read_file(dir.file("-x.txt")), one_tile);
    }
}

TEST(CommandLine, GitsFormsTakeTheirPathsAsGiven)
{
    // Paths and files beginning with "-", as a repository may have them.
    struct Case {
        std::string args, out;
    };
    const std::string changes = "changed 0 (unknown): 1 pixel\n"
                                "1 changed, 0 added, 0 removed: 1 tiles before, 1 after\n";
    const std::string hex = " 1111111111111111111111111111111111111111";
    const Case cases[] = {
        {"-m.txt -x.txt" + hex + " 100644 -new.txt" + hex + " 100644",
         "tilediff a/-m.txt b/-m.txt\n" + changes},
        {"-- -x.txt" + hex + " 100644 -new.txt" + hex + " 100644", "tilediff a/-- b/--\n" + changes},
        {"-m.txt /dev/null . . -x.txt" + hex + " 100644",
         "tilediff a/-m.txt b/-m.txt\n"
         "added 0 (unknown)\n0 changed, 1 added, 0 removed: 0 tiles before, 1 after\n"},
        {"-m.txt -x.txt" + hex + " 100644 -new.txt" + hex + " 100644 -n.txt 'similarity index 90%'",
         "tilediff a/-m.txt b/-n.txt\n" + changes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ScratchDir dir({{"-x.txt", one_tile}, {"-new.txt", one_pixel_changed}});
        const auto r = run_in(dir.path(), tilediff + " " + c.args + " >out");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file("out")), c.out);
    }
}

}  // namespace
