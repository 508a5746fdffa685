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
enum exit_code : int { SAME = 0, DIFFERENT = 1, TROUBLE = 2 };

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

// What the command line asks for. In git's forms the paths are git's, and
// the page is never asked for.
struct run_options {
    bool from_git = false;
    const char *old_name = nullptr, *new_name = nullptr, *page = nullptr;
    const char *difftool_path = nullptr;  // -p: git difftool's path
    const char *git_path = nullptr, *git_new_path = nullptr;
    std::string difftool_page_name;
};

// False with the exit status in `exit_code` where the run stops here.
bool parse_arguments(int argc, char **argv, run_options &run, int &exit_code)
{
    exit_code = TROUBLE;
    // git's paths are the repository's, and may begin with "-": its forms
    // are told by their count alone and never read for options.
    run.from_git = argc == GIT_ARGS || argc == GIT_RENAME_ARGS;
    if (run.from_git) {
        // git difftool runs the driver instead of its helper: hand over.
        if (run_by_difftool()) {
            hand_over_to_difftool(argv);
            std::fputs(MSG_CANNOT_RUN_GIT_DIFFTOOL_HELPER, stderr);
            return false;
        }
        run.old_name = argv[2];
        run.new_name = argv[5];
        run.git_path = argv[1];
        run.git_new_path = argc == GIT_RENAME_ARGS ? argv[8] : argv[1];
        return true;
    }
    // No options of its own: an argument beginning with "-" before the
    // names is a mistake unless "--" comes first.
    const parsed_options parsed = parse_options(argc, argv, {{'p', true}});
    const int first = parsed.first_operand, names = argc - first;
    for (const option_found &option : parsed.options)
        run.difftool_path = option.value;
    if (parsed.error != option_error::none || names < 2 || names > (run.difftool_path ? 2 : 3)) {
        exit_code = usage();
        return false;
    }
    run.old_name = argv[first];
    run.new_name = argv[first + 1];
    run.page = names == 3 ? argv[first + 2] : nullptr;
    return true;
}

bool check_page_name(const run_options &run, int &exit_code)
{
    exit_code = TROUBLE;
    if (!run.page)
        return true;
    if (!names_a_page(run.page)) {
        std::fprintf(stderr, MSG_PAGE_MUST_END_IN_HTML, printable(run.page).c_str());
        exit_code = usage();
        return false;
    }
    for (const char *input : {run.old_name, run.new_name})
        if (output_is_input(run.page, input)) {
            std::fprintf(stderr, MSG_IS_BOTH_AN_INPUT_AND_THE_OUTPUT, printable(run.page).c_str());
            return false;
        }
    return true;
}

bool make_difftool_page(run_options &run)
{
    if (!run.difftool_path)
        return true;
    run.difftool_page_name = difftool_page(run.difftool_path);
    if (run.difftool_page_name.empty()) {
        std::fputs(MSG_CANNOT_MAKE_A_FOLDER_FOR_THE_PAGE, stderr);
        return false;
    }
    run.page = run.difftool_page_name.c_str();
    return true;
}

// False with the exit status in `exit_code` where the run stops here.
bool read_both(const run_options &run, tile_file &old_file, tile_file &new_file, int &exit_code)
{
    exit_code = TROUBLE;
    if (run.from_git) {
        stream_diagnostics warnings(stderr);
        const git_reading read = read_for_git(run.git_path, run.git_new_path, run.old_name, run.new_name, old_file,
                                              new_file, stdout, warnings);
        switch (read.sides) {
        case git_sides::tiles:
            break;
        case git_sides::text_diff:
            exit_code = SAME;
            return false;
        case git_sides::trouble:
            std::fputs(read.trouble.message().c_str(), stderr);
            return false;
        }
    } else if (worth_reading_at_once({run.old_name, run.new_name})) {
        // Their messages as reading one after the other prints them: the
        // new file's only once the old one has read.
        std::string old_said, new_said;
        const both_read read =
            read_tile_files_at_once(run.old_name, old_file, old_said, run.new_name, new_file, new_said);
        std::fwrite(old_said.data(), 1, old_said.size(), stderr);
        if (!read.first)
            return false;
        std::fwrite(new_said.data(), 1, new_said.size(), stderr);
        if (!read.second)
            return false;
    } else {
        stream_diagnostics printed(stderr);
        if (!read_tile_file(run.old_name, old_file, printed) || !read_tile_file(run.new_name, new_file, printed))
            return false;
    }
    return true;
}

bool write_page(const run_options &run, const tile_file &old_file, const tile_file &new_file,
                const std::vector<tile_change> &changes)
{
    const status written = write_diff_page(run.page, run.old_name, run.new_name, old_file, new_file, changes);
    if (!written) {
        std::fputs(written.message().c_str(), stderr);
        output_discard();
        return false;
    }
    if (output_commit() != 0) {
        std::fprintf(stderr, MSG_ERROR_WRITING_PAGE_FILE, printable(run.page).c_str());
        return false;
    }
    if (run.difftool_path) {
        std::printf("%s\n", run.page);
        std::fflush(stdout);
        open_page(run.page);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string answer;
    if (standard_answer(argc, argv, "tilediff", help, answer))
        return print_answer(stdout, stderr, answer, TROUBLE);
    output_protect();

    run_options run;
    int exit_code = TROUBLE;
    if (!parse_arguments(argc, argv, run, exit_code) || !check_page_name(run, exit_code))
        return exit_code;
    if (!make_difftool_page(run))
        return TROUBLE;

    tile_file old_file, new_file;
    if (!read_both(run, old_file, new_file, exit_code))
        return exit_code;
    warn_conflicts(run.old_name, old_file);
    warn_conflicts(run.new_name, new_file);
    const std::vector<tile_change> changes = compare_tiles(old_file, new_file);

    if (run.from_git)
        std::printf("tilediff a/%s b/%s\n", printable(run.git_path).c_str(), printable(run.git_new_path).c_str());
    if (!print_changes(stdout, old_file, new_file, changes)) {
        std::fputs(MSG_ERROR_WRITING_STANDARD_OUTPUT, stderr);
        return TROUBLE;
    }
    if (run.page && !write_page(run, old_file, new_file, changes))
        return TROUBLE;
    if (run.from_git)
        return SAME;
    return changes.empty() ? SAME : DIFFERENT;
}
