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
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "cmdline.h"
#include "merge.h"
#include "outfile.h"
#include "printable.h"

namespace {

constexpr int CLEAN = 0;
constexpr int CONFLICTS = 1;
constexpr int TROUBLE = 2;

const char usage_message[] = "usage: tilemerge base.txt ours.txt theirs.txt\n";

const char help[] =
    "usage: tilemerge base.txt ours.txt theirs.txt\n"
    "       tilemerge --help | --version\n"
    "Merges the changes that ours.txt and theirs.txt made to base.txt, tile by\n"
    "tile, into ours.txt; a tile both changed differently is kept twice, its\n"
    "names marked \"[conflict: ours]\" and \"[conflict: theirs]\". A missing or\n"
    "empty base has no tiles. git's merge driver: tilemerge %O %A %B. Exit\n"
    "status: 0 merged, 1 conflicts kept, 2 trouble (ours.txt as it was).\n";

// The three versions each read on a thread of their own, at once, and
// their messages printed after, in the order the reads one after the other
// print them: a version that fails ends them, and those after it are not
// told of. False on trouble.
bool read_at_once(const char *base_name, const char *ours_name, const char *theirs_name, merge_side &base,
                  merge_side &ours, merge_side &theirs)
{
    std::string ours_said, theirs_said, base_said;
    std::future<bool> ours_read = std::async(std::launch::async, [&] {
        return read_merge_side(ours_name, false, ours, true, &ours_said);
    });
    std::future<bool> theirs_read = std::async(std::launch::async, [&] {
        return read_merge_side(theirs_name, false, theirs, false, &theirs_said);
    });
    const bool base_read = read_merge_side(base_name, true, base, false, &base_said);
    const bool read[] = {base_read, ours_read.get(), theirs_read.get()};
    const std::string *said[] = {&base_said, &ours_said, &theirs_said};
    for (int i = 0; i < 3; i++) {
        std::fwrite(said[i]->data(), 1, said[i]->size(), stderr);
        if (!read[i])
            return false;
    }
    return true;
}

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
    const int answered = standard_option(argc, argv, "tilemerge", help);
    if (answered >= 0)
        return answered == 0 ? CLEAN : TROUBLE;
    output_protect();

    // No options of its own; git's temporary files never begin with "-".
    const parsed_options parsed = parse_options(argc, argv, {});
    if (parsed.error != option_error::none || argc - parsed.first_operand != 3)
        return usage();
    const char *base_name = argv[parsed.first_operand];
    const char *ours_name = argv[parsed.first_operand + 1];
    const char *theirs_name = argv[parsed.first_operand + 2];

    merge_side base, ours, theirs;
    std::future<tile_alignment> ours_aligned;
    if (worth_reading_at_once({base_name, ours_name, theirs_name})) {
        if (!read_at_once(base_name, ours_name, theirs_name, base, ours, theirs))
            return TROUBLE;
        ours_aligned =
            std::async(std::launch::async, align_with_base, std::cref(base.tiles), std::cref(ours.tiles));
    } else {
        if (!read_merge_side(base_name, true, base) || !read_merge_side(ours_name, false, ours, true))
            return TROUBLE;
        // Ours is aligned while theirs is read: the alignment touches
        // nothing of the reading.
        ours_aligned =
            std::async(std::launch::async, align_with_base, std::cref(base.tiles), std::cref(ours.tiles));
        if (!read_merge_side(theirs_name, false, theirs))
            return TROUBLE;
    }
    tile_alignment theirs_aligned = align_with_base(base.tiles, theirs.tiles);
    const tile_merge merge =
        merge_tiles(base.tiles, ours.tiles, theirs.tiles, ours_aligned.get(), std::move(theirs_aligned));
    const std::vector<colour_line> lines = merged_colour_lines(ours, theirs, merge);

    const write_outcome outcome = write_merged_file(ours_name, lines, merge, ours.tiles);
    if (outcome != write_outcome::written) {
        output_discard();
        if (outcome == write_outcome::too_many_colours)
            std::fprintf(stderr, "too many colors (%zu)\n", lines.size());
        else if (outcome == write_outcome::cannot_open)
            std::fprintf(stderr, "cannot open text file %s\n", printable(ours_name).c_str());
        else if (outcome == write_outcome::failed)
            std::fprintf(stderr, "error writing text file %s\n", printable(ours_name).c_str());
        return TROUBLE;
    }
    if (output_commit() != 0) {
        std::fprintf(stderr, "error writing text file %s\n", printable(ours_name).c_str());
        return TROUBLE;
    }
    for (const merge_conflict &conflict : merge.conflicts)
        std::fprintf(stderr, "conflict in tile %zu (%s): %s\n", conflict.position,
                     printable(base.tiles.names[conflict.base].c_str()).c_str(), reason(conflict.kind));
    return merge.conflicts.empty() ? CLEAN : CONFLICTS;
}
