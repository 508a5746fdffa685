// tilemerge: merges two versions of a tile text file descended from a
// third, tile by tile, into the first of the two.
//
//   tilemerge base.txt ours.txt theirs.txt
//
// This is how git runs a merge driver (`tilemerge %O %A %B`): the result
// replaces ours, and an exit status other than 0 tells git that the file
// is conflicted. Conflicts are kept as tiles, each side's version named
// with a mark, so the file always reads.
#include <cstdio>
#include <string>
#include <utility>

#include "cmdline.h"
#include "merge.h"
#include "messages.h"
#include "outfile.h"
#include "printable.h"

namespace {

// Exit status: merged; merged with conflicts kept as tiles, which git
// marks the file conflicted for; trouble, ours.txt as it was.
enum exit_code : int { CLEAN = 0, CONFLICTS = 1, TROUBLE = 2 };

const char usage_message[] = MSG_USAGE_TILEMERGE_BASE_TXT_OURS_TXT_THEIRS;

const char help[] =
    "usage: tilemerge base.txt ours.txt theirs.txt\n"
    "       tilemerge --help | --version\n"
    "Merges the changes that ours.txt and theirs.txt made to base.txt, tile by\n"
    "tile, into ours.txt; a tile both changed differently is kept twice, its\n"
    "names marked \"[conflict: ours]\" and \"[conflict: theirs]\". A missing or\n"
    "empty base has no tiles. git's merge driver: tilemerge %O %A %B. Exit\n"
    "status: 0 merged, 1 conflicts kept, 2 trouble (ours.txt as it was).\n";

int usage()
{
    std::fputs(usage_message, stderr);
    return TROUBLE;
}

const char *reason(conflict_kind kind)
{
    return kind == conflict_kind::changed_on_both ? "changed on both sides"
                                                  : "changed on one side, removed on the other";
}

}  // namespace

int main(int argc, char **argv)
{
    std::string answer;
    if (standard_answer(argc, argv, "tilemerge", help, answer))
        return print_answer(stdout, stderr, answer, TROUBLE);
    output_protect();

    // No options of its own; git's temporary files never begin with "-".
    const parsed_options parsed = parse_options(argc, argv, {});
    if (parsed.error != option_error::none || argc - parsed.first_operand != 3)
        return usage();
    const char *base_name = argv[parsed.first_operand];
    const char *ours_name = argv[parsed.first_operand + 1];
    const char *theirs_name = argv[parsed.first_operand + 2];

    merge_sides sides;
    std::string said;
    const bool read = read_merge_sides(base_name, ours_name, theirs_name,
                                       worth_reading_at_once({base_name, ours_name, theirs_name}), sides, said);
    std::fwrite(said.data(), 1, said.size(), stderr);
    if (!read)
        return TROUBLE;
    const merge_side &base = sides.base, &ours = sides.ours, &theirs = sides.theirs;
    const tile_merge merge = merge_tiles(base.tiles, ours.tiles, theirs.tiles, std::move(sides.ours_aligned),
                                         std::move(sides.theirs_aligned));
    const std::vector<colour_line> lines = merged_colour_lines(ours, theirs, merge);

    stream_diagnostics printed(stderr);
    const write_outcome outcome = write_merged_file(ours_name, lines, merge, ours.tiles, printed);
    if (outcome != write_outcome::written) {
        output_discard();
        if (outcome == write_outcome::too_many_colours)
            std::fprintf(stderr, MSG_TOO_MANY_COLORS_SIZE, lines.size());
        else if (outcome == write_outcome::cannot_open)
            std::fprintf(stderr, MSG_CANNOT_OPEN_TEXT_FILE, printable(ours_name).c_str());
        else if (outcome == write_outcome::failed)
            std::fprintf(stderr, MSG_ERROR_WRITING_TEXT_FILE, printable(ours_name).c_str());
        return TROUBLE;
    }
    if (output_commit() != 0) {
        std::fprintf(stderr, MSG_ERROR_WRITING_TEXT_FILE, printable(ours_name).c_str());
        return TROUBLE;
    }
    for (const merge_conflict &conflict : merge.conflicts)
        std::fprintf(stderr, MSG_CONFLICT_IN_TILE, conflict.position,
                     printable(base.tiles.names[conflict.base].c_str()).c_str(), reason(conflict.kind));
    return merge.conflicts.empty() ? CLEAN : CONFLICTS;
}
