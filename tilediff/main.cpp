// tilediff: compares two tile text files by their tiles' pixels.
//
//   tilediff old.txt new.txt [page.html]
//   tilediff path old-file old-hex old-mode new-file new-hex new-mode [new-path message]
//
// The second form is how git runs a diff driver's program (and
// GIT_EXTERNAL_DIFF): git stops at the first file whose program exits with
// anything but 0, so in that form differences exit 0 too.
#include <cstdio>
#include <cstring>

#include "cmdline.h"
#include "compare.h"
#include "diffpage.h"
#include "outfile.h"
#include "report.h"
#include "tilefile.h"

namespace {

// Exit status as diff and cmp have it.
constexpr int SAME = 0;
constexpr int DIFFERENT = 1;
constexpr int TROUBLE = 2;

// git's argument counts, the program's name included: a plain change, and a
// rename or copy, which adds the new path and git's own header lines.
constexpr int GIT_ARGS = 8;
constexpr int GIT_RENAME_ARGS = 10;

const char usage_message[] = "usage: tilediff old.txt new.txt [page.html]\n";

const char help[] =
    "usage: tilediff old.txt new.txt [page.html]\n"
    "       tilediff path old-file old-hex old-mode new-file new-hex new-mode\n"
    "       tilediff --help | --version\n"
    "Compares two tile text files by the colours of their tiles' pixels and\n"
    "prints a line for each changed, added, removed, renamed or moved tile,\n"
    "then a summary; with page.html, also writes a page that shows them. The\n"
    "second form is git's for a diff driver. Exit status: 0 the same, 1\n"
    "different, 2 trouble.\n";

int usage()
{
    std::fputs(usage_message, stderr);
    return TROUBLE;
}

// A page is named for what it is: a name ending in ".txt" is most likely a
// third tile text file, which the page would overwrite.
// ".html" alone is no name.
bool names_a_page(const char *name)
{
    return std::strlen(name) > std::strlen(".html") && has_extension(name, ".html");
}

}  // namespace

int main(int argc, char **argv)
{
    const int answered = standard_option(argc, argv, "tilediff", help);
    if (answered >= 0)
        return answered == 0 ? SAME : TROUBLE;
    output_protect();

    const char *old_name, *new_name, *page = nullptr;
    // git's paths are the repository's, and may begin with "-": its forms
    // are told by their count alone and never read for options.
    const bool from_git = argc == GIT_ARGS || argc == GIT_RENAME_ARGS;
    if (from_git) {
        old_name = argv[2];
        new_name = argv[5];
    } else {
        // No options of its own: an argument beginning with "-" before the
        // names is a mistake unless "--" comes first.
        const parsed_options parsed = parse_options(argc, argv, {});
        const int first = parsed.first_operand, names = argc - first;
        if (parsed.error != option_error::none || names < 2 || names > 3)
            return usage();
        old_name = argv[first];
        new_name = argv[first + 1];
        page = names == 3 ? argv[first + 2] : nullptr;
    }
    if (page) {
        if (!names_a_page(page)) {
            std::fprintf(stderr, "page %s must end in .html\n", page);
            return usage();
        }
        for (const char *input : {old_name, new_name})
            if (output_is_input(page, input)) {
                std::fprintf(stderr, "%s is both an input and the output\n", page);
                return TROUBLE;
            }
    }

    tile_file old_file, new_file;
    if (!read_tile_file(old_name, old_file) || !read_tile_file(new_name, new_file))
        return TROUBLE;
    const std::vector<tile_change> changes = compare_tiles(old_file, new_file);

    if (from_git) {
        const char *new_path = argc == GIT_RENAME_ARGS ? argv[8] : argv[1];
        std::printf("tilediff a/%s b/%s\n", argv[1], new_path);
    }
    if (!print_changes(stdout, old_file, new_file, changes)) {
        std::fputs("error writing standard output\n", stderr);
        return TROUBLE;
    }
    if (page) {
        if (!write_diff_page(page, old_name, new_name, old_file, new_file, changes)) {
            output_discard();
            return TROUBLE;
        }
        if (output_commit() != 0) {
            std::fprintf(stderr, "error writing page file %s\n", page);
            return TROUBLE;
        }
    }
    if (from_git)
        return SAME;
    return changes.empty() ? SAME : DIFFERENT;
}
