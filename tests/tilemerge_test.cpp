// tilemerge from its command line: three versions of small tile text files
// merged, the file written over ours, the exit status and the messages;
// the colour lines of the result; trouble, which leaves ours as it was;
// and git running it as a merge driver in a real repository.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "tools.h"

using namespace testutil;

namespace {

// A tile as its name and its picture: key characters repeated over its
// 256 pixels ("AB" is a checkered row pattern), so that short strings give
// distinct tiles. A name of "" writes a header without one.
struct tile {
    // A header without a name has no parentheses at all, which the reader takes as an empty name;
    // text() makes that choice from this field.
    std::string name;
    // Must hold at least one character, since text() divides by its length. The letters mean
    // whatever the colour lines written above the tiles bind them to.
    std::string picture;
};

// The default lines of text(): A is black and B is white. A picture with any other letter needs
// colour lines of its own.
const std::string TWO_COLOURS = "A = (0, 0, 0)\nB = (255, 255, 255)\n";

// A tile text file in the written layout, headers numbered from 0.
std::string text(const std::vector<tile> &tiles, const std::string &colours = TWO_COLOURS)
{
    std::string t = colours;
    // Headers take their number from the place in the list, so an expected file with a tile
    // inserted also expects each later header to be renumbered.
    for (std::size_t i = 0; i < tiles.size(); i++) {
        t += "# tile " + std::to_string(i);
        t += tiles[i].name.empty() ? "\n{\n" : " (" + tiles[i].name + ")\n{\n";
        for (int y = 0; y < 16; y++) {
            t += "  ";
            // The picture runs on from row to row instead of starting afresh. With "AAB", row 1
            // starts at pixel 16, and 16 % 3 = 1, so it begins "ABA" where row 0 begins "AAB". A
            // picture of 2 or 4 characters divides 16, so its rows are all alike.
            for (int x = 0; x < 16; x++)
                t += tiles[i].picture[static_cast<std::size_t>(y * 16 + x) % tiles[i].picture.size()];
            t += "\n";
        }
        t += "}\n";
    }
    return t;
}

// What one run left behind, gathered before the scratch folder goes.
struct Merged {
    int status;
    std::string ours;  // the file ours.txt after the run
    std::string err;
};

// Runs tilemerge base.txt ours.txt theirs.txt on the three texts in a
// fresh folder; no temporary file may be left behind.
Merged merge(const std::string &base, const std::string &ours, const std::string &theirs,
             const std::string &before = "")
{
    // ours.txt is both an input and the output, so it is read back after the run. The names are
    // given relative to the folder, which keeps the paths of the scratch folder out of the
    // command.
    ScratchDir dir({{"base.txt", base}, {"ours.txt", ours}, {"theirs.txt", theirs}});
    const auto r = run_in(dir.path(), before + tilemerge + " base.txt ours.txt theirs.txt");
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    return {r.status, read_file(dir.file("ours.txt")), r.err};
}

// The five pictures differ from each other, so a tile can be recognised by its pixels even when
// its name or its place changes. Cases that redraw a tile use pictures outside this set for the
// same reason, except where a comparison of colours is the point.
const tile ant{"ant", "A"}, bee{"bee", "B"}, cat{"cat", "AB"}, dog{"dog", "BA"}, elk{"elk", "AAB"};
// Built from the tiles above, so it has to stay below them: objects at namespace scope in one file
// are initialised in the order they are defined.
const std::vector<tile> BASE = {ant, bee, cat, dog, elk};

// The tile is taken by value, so the shared constants such as bee stay as they are and calls can
// be nested.
tile with_name(tile t, const std::string &name)
{
    t.name = name;
    return t;
}

tile with_picture(tile t, const std::string &picture)
{
    t.picture = picture;
    return t;
}

// Gives the mark as it follows a name that is neither empty nor long. With an empty name this
// would leave a blank in front of the mark, and with 250 characters it would pass 255, so the
// cases for those two spell out the expected name.
tile ours_mark(tile t) { return with_name(t, t.name + " [conflict: ours]"); }
tile theirs_mark(tile t) { return with_name(t, t.name + " [conflict: theirs]"); }

// One merge given as lists of tiles. All four lists are written with the same two colour lines, so
// a case here tests names, pixels and places, and leaves colours to ColourCase.
struct MergeCase {
    const char *what;
    std::vector<tile> base, ours, theirs, merged;
    std::string err;  // the conflict lines; none for a clean merge
};

// The exit status is not stored in the case but follows from err: no conflict lines means 0, some
// mean 1. The result is compared as a whole file, so order, header numbers and colour lines are
// checked along with the tiles.
void check(const MergeCase &c)
{
    SCOPED_TRACE(c.what);
    const Merged r = merge(text(c.base), text(c.ours), text(c.theirs));
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.ours, text(c.merged));
}

// When one side equals the base, the merge must come out as the other side. Each kind of change is
// therefore run twice with the sides swapped, and its list serves both as input and as the
// expected result.
TEST(TilemergeTiles, OneSidedChangesOfEveryKindAreTakenFromEitherSide)
{
    const tile bee2 = with_picture(bee, "ABB"), fox{"fox", "ABBB"};
    // One list for each kind of change, each a single step away from BASE. The move takes elk from
    // the last place to the first.
    const std::vector<tile> changed = {ant, bee2, cat, dog, elk}, added = {ant, bee, cat, fox, dog, elk},
                            removed = {ant, bee, cat, elk}, renamed = {ant, with_name(bee, "wasp"), cat, dog, elk},
                            moved = {elk, ant, bee, cat, dog};
    // In the last case ours redraws ant, adds fox after cat and removes elk, while theirs moves
    // cat to the front, renames bee and redraws dog. The result holds all six. In the case before
    // it, fox is added by both sides at opposite ends and is kept twice, since the places differ.
    const std::vector<MergeCase> cases = {
        {"nothing changed", BASE, BASE, BASE, BASE, ""},
        {"ours changed a tile", BASE, changed, BASE, changed, ""},
        {"theirs changed a tile", BASE, BASE, changed, changed, ""},
        {"ours added a tile", BASE, added, BASE, added, ""},
        {"theirs added a tile", BASE, BASE, added, added, ""},
        {"ours removed a tile", BASE, removed, BASE, removed, ""},
        {"theirs removed a tile", BASE, BASE, removed, removed, ""},
        {"ours renamed a tile", BASE, renamed, BASE, renamed, ""},
        {"theirs renamed a tile", BASE, BASE, renamed, renamed, ""},
        {"ours moved a tile", BASE, moved, BASE, moved, ""},
        {"theirs moved a tile", BASE, BASE, moved, moved, ""},
        {"theirs added a tile first, ours last", BASE, {ant, bee, cat, dog, elk, fox},
         {fox, ant, bee, cat, dog, elk}, {fox, ant, bee, cat, dog, elk, fox}, ""},
        {"different tiles changed on each side, all kinds at once", BASE,
         {with_picture(ant, "BBA"), bee, cat, fox, dog},
         {cat, ant, with_name(bee, "wasp"), with_picture(dog, "AABB"), elk},
         {cat, with_picture(ant, "BBA"), with_name(bee, "wasp"), fox, with_picture(dog, "AABB")}, ""},
    };
    for (const MergeCase &c : cases)
        check(c);
}

// Both sides differ from the base here, yet nothing clashes: an equal change counts once, and
// changes to a tile's name, pixels and place are combined when each of these was changed by one
// side alone.
TEST(TilemergeTiles, ChangesOnBothSidesAreTakenOnceOrTogether)
{
    const tile bee2 = with_picture(bee, "ABB"), fox{"fox", "ABBB"}, gnu{"gnu", "BBBA"};
    // An added tile is taken as the same on both sides when name and pixels agree, so fox and
    // vixen with equal pixels both stay. In the case around a tile added alike, the second elk
    // lines up the two runs of additions: fox goes before it, and the two gnus after it, ours
    // first.
    const std::vector<MergeCase> cases = {
        {"the same pixels changed on both", BASE, {ant, bee2, cat, dog, elk}, {ant, bee2, cat, dog, elk},
         {ant, bee2, cat, dog, elk}, ""},
        {"the same rename on both", BASE, {with_name(ant, "emmet"), bee, cat, dog, elk},
         {with_name(ant, "emmet"), bee, cat, dog, elk}, {with_name(ant, "emmet"), bee, cat, dog, elk}, ""},
        {"the same tile removed on both", BASE, {ant, cat, dog, elk}, {ant, cat, dog, elk}, {ant, cat, dog, elk},
         ""},
        {"the same tile added at the same place on both", BASE, {ant, fox, bee, cat, dog, elk},
         {ant, fox, bee, cat, dog, elk}, {ant, fox, bee, cat, dog, elk}, ""},
        {"the same move on both", BASE, {elk, ant, bee, cat, dog}, {elk, ant, bee, cat, dog},
         {elk, ant, bee, cat, dog}, ""},
        {"different tiles added at the same place: both, ours first", BASE, {ant, fox, bee, cat, dog, elk},
         {ant, gnu, bee, cat, dog, elk}, {ant, fox, gnu, bee, cat, dog, elk}, ""},
        {"the same pixels added under other names: both", BASE, {ant, fox, bee, cat, dog, elk},
         {ant, with_name(fox, "vixen"), bee, cat, dog, elk},
         {ant, fox, with_name(fox, "vixen"), bee, cat, dog, elk}, ""},
        {"added on both around a tile added alike", BASE, {ant, fox, elk, gnu, bee, cat, dog, elk},
         {ant, elk, with_picture(gnu, "BAAA"), bee, cat, dog, elk},
         {ant, fox, elk, gnu, with_picture(gnu, "BAAA"), bee, cat, dog, elk}, ""},
        {"renamed on ours, redrawn on theirs: both", BASE, {ant, with_name(bee, "wasp"), cat, dog, elk},
         {ant, bee2, cat, dog, elk}, {ant, with_name(bee2, "wasp"), cat, dog, elk}, ""},
        {"redrawn on ours, renamed on theirs: both", BASE, {ant, bee2, cat, dog, elk},
         {ant, with_name(bee, "wasp"), cat, dog, elk}, {ant, with_name(bee2, "wasp"), cat, dog, elk}, ""},
        {"moved on ours, redrawn and renamed on theirs: all three", BASE, {elk, ant, bee, cat, dog},
         {ant, bee, cat, dog, with_name(with_picture(elk, "AABA"), "moose")},
         {with_name(with_picture(elk, "AABA"), "moose"), ant, bee, cat, dog}, ""},
        {"a file added on both branches, the base empty", {}, {ant, bee, fox}, {ant, bee, gnu, cat},
         {ant, bee, fox, gnu, cat}, ""},
    };
    for (const MergeCase &c : cases)
        check(c);
}

// A conflict gives exit status 1 and still writes a full result. Each side's version is kept whole
// under its mark, so a name or pixels changed by one side are not mixed into the other's copy. A
// side that removed the tile has no copy.
TEST(TilemergeTiles, ConflictsAreKeptAsMarkedTilesOursFirst)
{
    const tile bee_o = with_picture(bee, "ABB"), bee_t = with_picture(bee, "BBA"), fox{"fox", "ABBB"};
    // The number in a message is the place of the first marked tile in the merged file, and the
    // name is the one in the base. With two conflicts the result runs fox 0, ant 1, bee 2 and 3,
    // cat 4, dog 5 and 6, hence tiles 2 and 5. The long names are cut so that 238 + 17 and 236 +
    // 19 characters both make 255.
    const std::vector<MergeCase> cases = {
        {"pixels changed differently", BASE, {ant, bee_o, cat, dog, elk}, {ant, bee_t, cat, dog, elk},
         {ant, ours_mark(bee_o), theirs_mark(bee_t), cat, dog, elk},
         "conflict in tile 1 (bee): changed on both sides\n"},
        {"renamed differently", BASE, {ant, with_name(bee, "wasp"), cat, dog, elk},
         {ant, with_name(bee, "hornet"), cat, dog, elk},
         {ant, ours_mark(with_name(bee, "wasp")), theirs_mark(with_name(bee, "hornet")), cat, dog, elk},
         "conflict in tile 1 (bee): changed on both sides\n"},
        {"renamed and redrawn on ours, renamed otherwise on theirs", BASE,
         {ant, with_name(bee_o, "wasp"), cat, dog, elk}, {ant, with_name(bee, "hornet"), cat, dog, elk},
         {ant, ours_mark(with_name(bee_o, "wasp")), theirs_mark(with_name(bee, "hornet")), cat, dog, elk},
         "conflict in tile 1 (bee): changed on both sides\n"},
        {"moved to different places", BASE, {elk, ant, bee, cat, dog}, {ant, bee, elk, cat, dog},
         {ours_mark(elk), theirs_mark(elk), ant, bee, cat, dog},
         "conflict in tile 0 (elk): changed on both sides\n"},
        {"changed on ours, removed on theirs", BASE, {ant, bee_o, cat, dog, elk}, {ant, cat, dog, elk},
         {ant, ours_mark(bee_o), cat, dog, elk},
         "conflict in tile 1 (bee): changed on one side, removed on the other\n"},
        {"renamed on theirs, removed on ours", BASE, {ant, cat, dog, elk},
         {ant, with_name(bee, "wasp"), cat, dog, elk}, {ant, theirs_mark(with_name(bee, "wasp")), cat, dog, elk},
         "conflict in tile 1 (bee): changed on one side, removed on the other\n"},
        {"moved on theirs, removed on ours: where theirs has it", BASE, {ant, bee, cat, dog},
         {ant, elk, bee, cat, dog}, {ant, theirs_mark(elk), bee, cat, dog},
         "conflict in tile 1 (elk): changed on one side, removed on the other\n"},
        {"two conflicts, placed after the tiles added before them", BASE,
         {fox, ant, bee_o, cat, with_picture(dog, "AAAB"), elk},
         {ant, bee_t, cat, with_picture(dog, "BBBA"), elk},
         {fox, ant, ours_mark(bee_o), theirs_mark(bee_t), cat, ours_mark(with_picture(dog, "AAAB")),
          theirs_mark(with_picture(dog, "BBBA")), elk},
         "conflict in tile 2 (bee): changed on both sides\nconflict in tile 5 (dog): changed on both sides\n"},
        // The reader keeps 255 characters of a name: the mark must be
        // among them, or the conflict would read as resolved.
        {"a long name is cut to keep the mark", {ant, {std::string(250, 'x'), "B"}, cat},
         {ant, {std::string(250, 'x'), "ABB"}, cat}, {ant, {std::string(250, 'x'), "BBA"}, cat},
         {ant, {std::string(238, 'x') + " [conflict: ours]", "ABB"},
          {std::string(236, 'x') + " [conflict: theirs]", "BBA"}, cat},
         "conflict in tile 1 (" + std::string(250, 'x') + "): changed on both sides\n"},
        {"a tile without a name is marked by the mark alone", {ant, {"", "B"}, cat},
         {ant, {"", "ABB"}, cat}, {ant, {"", "BBA"}, cat},
         {ant, {"[conflict: ours]", "ABB"}, {"[conflict: theirs]", "BBA"}, cat},
         "conflict in tile 1 (): changed on both sides\n"},
    };
    for (const MergeCase &c : cases)
        check(c);
}

TEST(TilemergeTiles, AMergedFileReadsBackWithItsMarksAndUnnamedTiles)
{
    // The merged file of a conflict, with a tile that has no name, is a
    // tile text file like any other: sheetpaint paints it.
    ScratchDir dir;
    // The unnamed tile is the same in all three versions and passes through untouched, while cat
    // is redrawn differently on each side. The result has four tiles: ant, the unnamed one and two
    // marked cats.
    const std::vector<tile> base = {ant, {"", "B"}, cat};
    write_file(dir.file("base.txt"), text(base));
    write_file(dir.file("ours.txt"), text({ant, {"", "B"}, with_picture(cat, "ABB")}));
    write_file(dir.file("theirs.txt"), text({ant, {"", "B"}, with_picture(cat, "BBA")}));
    const auto merged = run_in(dir.path(), tilemerge + " base.txt ours.txt theirs.txt");
    // Status 1 is what a conflict gives. The test stops on anything else, as the checks below need
    // the merged file.
    ASSERT_EQ(merged.status, 1) << merged.err;
    EXPECT_NE(read_file(dir.file("ours.txt")).find("# tile 1\n{\n"), std::string::npos);
    // Four tiles at four across fill one strip exactly, so the size checked below is 15 bytes of
    // header and 64 * 16 * 3 = 3072 bytes of pixels.
    const auto painted = run_in(dir.path(), sheetpaint + " -w 4 out.ppm ours.txt");
    EXPECT_EQ(painted.status, 0) << painted.err;
    // P6, 4 tiles across and one strip: 64 x 16 pixels after its header.
    EXPECT_EQ(read_file(dir.file("out.ppm")).size(), std::string("P6 064 016 255\n").size() + 64 * 16 * 3);
}

// Colour lines: what each case's three versions have, and the merged
// file's lines and tiles.
struct ColourCase {
    // Letters are local to a file: the tiles of each version are read through that version's own
    // colour lines, so the same letter can mean different colours in two lists of one case.
    const char *what;
    std::string base_colours, ours_colours, theirs_colours;
    std::vector<tile> base, ours, theirs;
    std::string merged_colours;
    std::vector<tile> merged;
};

TEST(TilemergeColours, OursLinesStayAndTheirsNewColoursGetFreeKeys)
{
    // Both lines bind C on purpose, so that a case can have each side claim the same key for a
    // different colour.
    const std::string red = "C = (255, 0, 0)\n", blue = "C = (0, 0, 255)\n";
    const tile fox{"fox", "ABC"};
    // With C blue in ours and C red in theirs, red moves to D, the first free key, and fox changes
    // from ABC to ABD. Where theirs uses Q and Z, tiles are compared by colour: Z is black, so
    // only bee differs from the base. In the last case B's second line makes it blue, which leaves
    // white without a key until it gets C.
    const std::vector<ColourCase> cases = {
        {"theirs' new colour keeps its key", TWO_COLOURS, TWO_COLOURS, TWO_COLOURS + red, BASE, BASE,
         {ant, bee, cat, fox, dog, elk}, TWO_COLOURS + red, {ant, bee, cat, fox, dog, elk}},
        {"theirs' key taken by ours' new colour: re-keyed", TWO_COLOURS, TWO_COLOURS + blue, TWO_COLOURS + red,
         BASE, {ant, bee, cat, dog, {"elk", "AAC"}}, {ant, bee, cat, fox, dog, elk},
         TWO_COLOURS + blue + "D = (255, 0, 0)\n", {ant, bee, cat, {"fox", "ABD"}, dog, {"elk", "AAC"}}},
        {"theirs' line that no merged tile uses is left out", TWO_COLOURS, TWO_COLOURS, TWO_COLOURS + red,
         BASE, BASE, {ant, with_name(bee, "wasp"), cat, dog, elk}, TWO_COLOURS,
         {ant, with_name(bee, "wasp"), cat, dog, elk}},
        {"a colour ours removed stays removed; ours' unused line stays", TWO_COLOURS + red,
         TWO_COLOURS + "D = (9, 9, 9)\n", TWO_COLOURS + red, {ant, bee, {"cat", "AC"}},
         {ant, bee, {"cat", "AB"}}, {ant, with_name(bee, "wasp"), {"cat", "AC"}}, TWO_COLOURS + "D = (9, 9, 9)\n",
         {ant, with_name(bee, "wasp"), {"cat", "AB"}}},
        {"a colour ours removed comes back for a tile of theirs that uses it", TWO_COLOURS + red, TWO_COLOURS,
         TWO_COLOURS + red, {ant, bee, {"cat", "AC"}}, {ant, bee, {"cat", "AB"}},
         {ant, bee, {"cat", "AB"}, {"fox", "CC"}}, TWO_COLOURS + red, {ant, bee, {"cat", "AB"}, {"fox", "CC"}}},
        {"theirs lettered its keys anew: only its change counts", TWO_COLOURS, TWO_COLOURS,
         "Q = (255, 255, 255)\nZ = (0, 0, 0)\n", BASE, BASE,
         {{"ant", "Z"}, {"bee", "Z"}, {"cat", "ZQ"}, {"dog", "QZ"}, {"elk", "ZZQ"}}, TWO_COLOURS,
         {ant, with_picture(bee, "A"), cat, dog, elk}},
        {"white's key bound again on ours: white from theirs takes a line of its own", TWO_COLOURS,
         TWO_COLOURS + "B = (0, 0, 255)\n", TWO_COLOURS, {ant, bee}, {ant, {"bee", "A"}}, {ant, bee, cat},
         TWO_COLOURS + "B = (0, 0, 255)\nC = (255, 255, 255)\n", {ant, {"bee", "A"}, {"cat", "AC"}}},
    };
    for (const ColourCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each side's text with its own lines: a tile's keys are its
        // colours in that file.
        const Merged r = merge(text(c.base, c.base_colours), text(c.ours, c.ours_colours),
                               text(c.theirs, c.theirs_colours));
        // None of these cases is a conflict, so a change of letters that was mistaken for a change
        // of pixels would show up here as status 1.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.ours, text(c.merged, c.merged_colours));
    }
}

TEST(TilemergeColours, MoreThan62IsTroubleAndOursStays)
{
    // Ours has 62 colours; a tile of theirs brings a 63rd.
    std::string colours;
    // Binds the 62 keys in order A to Z, a to z, 0 to 9, each to its own shade of red. For example
    // i = 27 gives 'a' + 1, which is b = (27, 0, 0).
    for (int i = 0; i < 62; i++) {
        const char key = static_cast<char>(i < 26 ? 'A' + i : i < 52 ? 'a' + i - 26 : '0' + i - 52);
        colours += std::string(1, key) + " = (" + std::to_string(i) + ", 0, 0)\n";
    }
    const std::string ours = text(BASE, colours);
    std::string theirs_colours = colours;
    // The replaced text is exactly 14 characters, so the line feed after it stays. Theirs still
    // has 62 lines, but b now stands for a colour ours lacks.
    theirs_colours.replace(theirs_colours.find("b = (27, 0, 0)"), 14, "b = (0, 0, 200)");
    // fox uses b, which is what forces the new colour into the result; a line that no merged tile
    // uses would have been left out. Ours' 62 lines all stay, which makes 63.
    const std::string theirs = text({ant, bee, cat, dog, elk, {"fox", "Ab"}}, theirs_colours);
    const Merged r = merge(text(BASE, colours), ours, theirs);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "too many colors (63)\n");
    EXPECT_EQ(r.ours, ours);
}

TEST(TilemergeTrouble, LeavesOursAsItWasWithTheReadersMessages)
{
    const std::string fine = text(BASE), ours = text({ant, bee});
    // The five tiles before the misspelt header are good, so the reader gets through them and
    // stops at the sixth, which it numbers 5, counting from 0.
    const std::string broken = fine + "# tiel 5 (x)\n";
    // args is the command line after the program's name, and before is shell text put in front of
    // it, ending in "&&" when it is not empty.
    struct Case {
        const char *what;
        std::string base, theirs, args, before, err;
    };
    // A folder as base is trouble, although a missing base is accepted as one without tiles. For
    // the size limit, theirs equals the base, so the result is ours' two tiles: 34 bytes of colour
    // lines and 2 * 323 of tiles make 680, past one block of 512 bytes.
    const std::vector<Case> cases = {
        {"a broken theirs", fine, broken, "base.txt ours.txt theirs.txt", "",
         "unexpected text in text file theirs.txt after 5 tiles\n"
         "errors in text file theirs.txt, the first in tile 5\n"},
        {"a broken base", broken, fine, "base.txt ours.txt theirs.txt", "",
         "unexpected text in text file base.txt after 5 tiles\n"
         "errors in text file base.txt, the first in tile 5\n"},
        {"a missing theirs", fine, fine, "base.txt ours.txt gone.txt", "", "cannot open text file gone.txt\n"},
        {"a base that is a folder", fine, fine, "sub ours.txt theirs.txt", "mkdir sub && ",
         "cannot open text file sub\n"},
        {"the result past the file-size limit", fine, fine, "base.txt ours.txt theirs.txt", "ulimit -f 1 && ",
         "error writing text file ours.txt\n"},
        {"two names", fine, fine, "base.txt ours.txt", "", "usage: tilemerge base.txt ours.txt theirs.txt\n"},
        {"four names", fine, fine, "base.txt ours.txt theirs.txt more.txt", "",
         "usage: tilemerge base.txt ours.txt theirs.txt\n"},
        {"an option", fine, fine, "-x base.txt ours.txt theirs.txt", "",
         "usage: tilemerge base.txt ours.txt theirs.txt\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that neither the folder made by one case nor a file
        // changed by it reaches the next.
        ScratchDir dir({{"base.txt", c.base}, {"ours.txt", ours}, {"theirs.txt", c.theirs}});
        const auto r = run_in(dir.path(), c.before + tilemerge + " " + c.args);
        // Status 2 keeps trouble apart from status 1, which means that a merged file with
        // conflicts was written.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(left_alone(dir, "ours.txt", ours));
    }
}

TEST(TilemergeCommandLine, AMissingOrEmptyBaseHasNoTilesAndOursMayBeReachedByAnyName)
{
    ScratchDir dir;
    const std::vector<tile> ours = {ant, bee}, theirs = {ant, cat};
    write_file(dir.file("empty.txt"), "");
    // With no base tiles, everything on both sides counts as added: ant is on both and comes once,
    // then bee from ours and cat from theirs.
    for (const char *base : {"empty.txt", "missing.txt", "/dev/null"}) {
        SCOPED_TRACE(base);
        // The run before has written its result over ours.txt, so the input is laid down again for
        // each base. The link is left from that run too, which is why it is made with -f.
        write_file(dir.file("ours.txt"), text(ours));
        write_file(dir.file("theirs.txt"), text(theirs));
        // Through a symbolic link, as a file elsewhere in the work tree.
        const auto r = run_in(dir.path(), "ln -sf ours.txt link.txt && " + tilemerge + " " + base +
                                              " link.txt theirs.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        // Read by its own name and not through the link: had the link been replaced by a new file,
        // ours.txt would still hold its two tiles.
        EXPECT_EQ(read_file(dir.file("ours.txt")), text({ant, bee, cat}));
    }
    const auto version = run_in(dir.path(), tilemerge + " --version >version.txt");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(read_file(dir.file("version.txt")), "tilemerge " TILES_VERSION "\n");
}

// A git repository whose tile text files are merged by tilemerge, with a
// home of its own so that git's settings of this machine stay out.
const std::string git = "HOME=. GIT_CONFIG_NOSYSTEM=1 git -c user.name=t -c user.email=t@example.org";

// out holds what git and the merge driver print on both streams, in one text that the tests
// search.
struct GitOutcome {
    int status;
    std::string out;
};

GitOutcome git_run(const std::string &dir, const std::string &command)
{
    // The parentheses make the redirection cover the whole chain of commands and not just the last
    // one. The file lies inside the repository and is overwritten by each call.
    const auto r = run_in(dir, "( " + command + " ) >git.out 2>&1");
    return {r.status, read_file(dir + "/git.out") + r.err};
}

// Branch "theirs" and then the starting branch each commit their version
// of monsters.txt over `base`; the merge of "theirs" is then run.
GitOutcome merge_branches(const ScratchDir &dir, const std::vector<tile> &base, const std::vector<tile> &ours,
                          const std::vector<tile> &theirs)
{
    // The attribute sends monsters.txt to the driver named tiles. Git fills in %O, %A and %B with
    // files holding the base, ours and theirs, and takes the result from %A, which is why
    // tilemerge writes over its second argument. git.out is excluded so that "add -A" does not
    // commit it and the status stays empty.
    const std::string setup =
        git + " init -q -b main && echo 'monsters.txt merge=tiles' >.gitattributes && " + git +
        " config merge.tiles.name 'tile text files, tile by tile' && " + git + " config merge.tiles.driver " +
        quote(std::string(TILEMERGE_PATH) + " %O %A %B") + " && echo git.out >.git/info/exclude";
    const GitOutcome made = git_run(dir.path(), setup);
    EXPECT_EQ(made.status, 0) << made.out;
    // Writes and commits one version on the branch checked out now; `then` switches branches
    // afterwards, ready for the next version. Each version must differ from the one it follows, as
    // git refuses a commit without changes.
    auto commit = [&](const std::vector<tile> &tiles, const std::string &then) {
        write_file(dir.file("monsters.txt"), text(tiles));
        const GitOutcome r = git_run(dir.path(), git + " add -A && " + git + " commit -qm version" + then);
        EXPECT_EQ(r.status, 0) << r.out;
    };
    // The branch is made after the base is committed, so both sides start from it and git finds it
    // as their common ancestor. This first commit also takes in .gitattributes, so both branches
    // have it.
    commit(base, " && " + git + " checkout -qb theirs");
    commit(theirs, " && " + git + " checkout -q main");
    commit(ours, "");
    // The outcome goes back unchecked because one test expects success and the other a stop.
    // --no-edit keeps git from opening an editor for the merge message.
    return git_run(dir.path(), git + " merge -q --no-edit theirs");
}

TEST(TilemergeGit, MergesTilesAddedOnTwoBranchesCleanly)
{
    if (!have_program("git"))
        GTEST_SKIP() << "git is not installed";
    ScratchDir dir;
    const tile fox{"fox", "ABBB"}, gnu{"gnu", "BBBA"};
    // Each insertion renumbers the headers after it, which git's own merge
    // of the lines would take for clashing changes.
    const GitOutcome r = merge_branches(dir, BASE, {ant, fox, bee, cat, dog, elk}, {ant, bee, cat, gnu, dog, elk});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir.file("monsters.txt")), text({ant, fox, bee, cat, gnu, dog, elk}));
    const GitOutcome status = git_run(dir.path(), git + " status --porcelain");
    // An empty status shows that the merge was committed and that the driver left no stray file in
    // the work tree.
    EXPECT_EQ(status.out, "");
}

TEST(TilemergeGit, StopsAtATileChangedDifferentlyWithBothVersionsKept)
{
    if (!have_program("git"))
        GTEST_SKIP() << "git is not installed";
    ScratchDir dir;
    const tile bee_o = with_picture(bee, "ABB"), bee_t = with_picture(bee, "BBA");
    const GitOutcome r = merge_branches(dir, BASE, {ant, bee_o, cat, dog, elk}, {ant, bee_t, cat, dog, elk});
    // Git takes a driver's non-zero exit as a conflict and ends the merge with a failure of its
    // own.
    EXPECT_NE(r.status, 0);
    // The first text comes from tilemerge and reaches the user through git; the one looked for
    // after it is git's own.
    EXPECT_NE(r.out.find("conflict in tile 1 (bee): changed on both sides\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CONFLICT (content): Merge conflict in monsters.txt"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir.file("monsters.txt")),
              text({ant, ours_mark(bee_o), theirs_mark(bee_t), cat, dog, elk}));
    const GitOutcome status = git_run(dir.path(), git + " status --porcelain");
    // UU is git's sign for a path changed on both sides and not yet merged, so the marked file
    // waits to be settled and nothing has been committed.
    EXPECT_EQ(status.out, "UU monsters.txt\n");
}

}  // namespace
