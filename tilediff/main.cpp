// tilediff: compares two tile text files by their tiles' pixels.
//
//   tilediff old.txt new.txt [page.html]
//   tilediff -p path old.txt new.txt
//   tilediff path old-file old-hex old-mode new-file new-hex new-mode [new-path message]
//
// The second form is git difftool's: the page of git's path in a folder of
// its own, opened. The third is how git runs a diff driver's program (and
// GIT_EXTERNAL_DIFF): git stops at the first file whose program exits with
// anything but 0, so in that form differences exit 0 too (gitdriver.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline.h"
#include "compare.h"
#include "diffpage.h"
#include "gitdriver.h"
#include "messages.h"
#include "outfile.h"
#include "printable.h"
#include "report.h"
#include "status.h"
#include "tilefile.h"
#include "tiletext.h"

namespace {

// Exit status as diff and cmp have it.
constexpr int SAME = 0;
constexpr int DIFFERENT = 1;
constexpr int TROUBLE = 2;

// git's argument counts, the program's name included: a plain change, and a
// rename or copy, which adds the new path and git's own header lines.
constexpr int GIT_ARGS = 8;
constexpr int GIT_RENAME_ARGS = 10;

const char usage_message[] = MSG_USAGE_TILEDIFF_P_PATH_OLD_TXT_NEW;

const char help[] =
    "usage: tilediff old.txt new.txt [page.html]\n"
    "       tilediff -p path old.txt new.txt\n"
    "       tilediff path old-file old-hex old-mode new-file new-hex new-mode\n"
    "       tilediff --help | --version\n"
    "Compares two tile text files by the colours of their tiles' pixels and\n"
    "prints a line for each changed, added, removed, renamed or moved tile,\n"
    "then a summary; with page.html, also writes a page that shows them. The\n"
    "second form is git's for a diff driver. Exit status: 0 the same, 1\n"
    "different, 2 trouble. -p, for git difftool: the page of git's path in a new\n"
    "folder under $TMPDIR, its name printed and the page opened where a browser can.\n";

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

// A tile that a merge left as one side of a conflict must not ship.
void warn_conflicts(const char *name, const tile_file &file)
{
    for (std::size_t i = 0; i < tile_count(file); i++)
        if (is_conflict_name(file.names[i].c_str()))
            std::fprintf(stderr, MSG_WARNING_TILE_IS_A_MERGE_CONFLICT_SIZE, i,
                         printable(name).c_str(), printable(file.names[i].data(), file.names[i].size()).c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    std::string answer;
    if (standard_answer(argc, argv, "tilediff", help, answer))
        return print_answer(stdout, stderr, answer, TROUBLE);
    output_protect();

    const char *old_name, *new_name, *page = nullptr;
    const char *difftool_path = nullptr;  // -p: git difftool's path
    // git's paths are the repository's, and may begin with "-": its forms
    // are told by their count alone and never read for options.
    const bool from_git = argc == GIT_ARGS || argc == GIT_RENAME_ARGS;
    if (from_git) {
        // git difftool runs the driver instead of its helper: hand over.
        if (run_by_difftool()) {
            hand_over_to_difftool(argv);
            std::fputs(MSG_CANNOT_RUN_GIT_DIFFTOOL_HELPER, stderr);
            return TROUBLE;
        }
        old_name = argv[2];
        new_name = argv[5];
    } else {
        // No options of its own: an argument beginning with "-" before the
        // names is a mistake unless "--" comes first.
        const parsed_options parsed = parse_options(argc, argv, {{'p', true}});
        const int first = parsed.first_operand, names = argc - first;
        for (const option_found &option : parsed.options)
            difftool_path = option.value;
        if (parsed.error != option_error::none || names < 2 || names > (difftool_path ? 2 : 3))
            return usage();
        old_name = argv[first];
        new_name = argv[first + 1];
        page = names == 3 ? argv[first + 2] : nullptr;
    }
    if (page) {
        if (!names_a_page(page)) {
            std::fprintf(stderr, MSG_PAGE_MUST_END_IN_HTML, printable(page).c_str());
            return usage();
        }
        for (const char *input : {old_name, new_name})
            if (output_is_input(page, input)) {
                std::fprintf(stderr, MSG_IS_BOTH_AN_INPUT_AND_THE_OUTPUT, printable(page).c_str());
                return TROUBLE;
            }
    }

    std::string difftool_page_name;
    if (difftool_path) {
        difftool_page_name = difftool_page(difftool_path);
        if (difftool_page_name.empty()) {
            std::fputs(MSG_CANNOT_MAKE_A_FOLDER_FOR_THE_PAGE, stderr);
            return TROUBLE;
        }
        page = difftool_page_name.c_str();
    }

    tile_file old_file, new_file;
    if (from_git) {
        const char *new_path = argc == GIT_RENAME_ARGS ? argv[8] : argv[1];
        stream_diagnostics warnings(stderr);
        const git_reading read =
            read_for_git(argv[1], new_path, old_name, new_name, old_file, new_file, stdout, warnings);
        switch (read.sides) {
        case git_sides::tiles:
            break;
        case git_sides::text_diff:
            return SAME;
        case git_sides::trouble:
            std::fputs(read.trouble.message().c_str(), stderr);
            return TROUBLE;
        }
    } else if (worth_reading_at_once({old_name, new_name})) {
        // Their messages as reading one after the other prints them: the
        // new file's only once the old one has read.
        std::string old_said, new_said;
        const both_read read = read_tile_files_at_once(old_name, old_file, old_said, new_name, new_file, new_said);
        std::fwrite(old_said.data(), 1, old_said.size(), stderr);
        if (!read.first)
            return TROUBLE;
        std::fwrite(new_said.data(), 1, new_said.size(), stderr);
        if (!read.second)
            return TROUBLE;
    } else {
        stream_diagnostics printed(stderr);
        if (!read_tile_file(old_name, old_file, printed) || !read_tile_file(new_name, new_file, printed))
            return TROUBLE;
    }
    warn_conflicts(old_name, old_file);
    warn_conflicts(new_name, new_file);
    const std::vector<tile_change> changes = compare_tiles(old_file, new_file);

    if (from_git) {
        const char *new_path = argc == GIT_RENAME_ARGS ? argv[8] : argv[1];
        std::printf("tilediff a/%s b/%s\n", printable(argv[1]).c_str(), printable(new_path).c_str());
    }
    if (!print_changes(stdout, old_file, new_file, changes)) {
        std::fputs(MSG_ERROR_WRITING_STANDARD_OUTPUT, stderr);
        return TROUBLE;
    }
    if (page) {
        const status written = write_diff_page(page, old_name, new_name, old_file, new_file, changes);
        if (!written) {
            std::fputs(written.message().c_str(), stderr);
            output_discard();
            return TROUBLE;
        }
        if (output_commit() != 0) {
            std::fprintf(stderr, MSG_ERROR_WRITING_PAGE_FILE, printable(page).c_str());
            return TROUBLE;
        }
        if (difftool_path) {
            std::printf("%s\n", page);
            std::fflush(stdout);
            open_page(page);
        }
    }
    if (from_git)
        return SAME;
    return changes.empty() ? SAME : DIFFERENT;
}
