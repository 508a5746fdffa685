// sheetcut: cuts GIF and PNG tile sheets into tile text files.
//
//   sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile
//   sheetcut [-u] [-t R,G,B] [--if-changed]  monsters.gif, objects.gif and
//                   other.gif into monsters.txt, objects.txt and other.txt
//
// With -u each text file, where it exists, is the template (update.h).
// With -t the sheets' fully transparent pixels are read as that colour.
// With --if-changed a text file that would get the bytes it has is left
// untouched, its time kept, for a build that asks whether it changed.
//
// Each text file is written beside its target and renamed over it once its
// pair has succeeded: a pair that fails leaves its text file as it was,
// and the pairs before it stay written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmdline.h"
#include "messages.h"
#include "outfile.h"
#include "palette.h"
#include "printable.h"
#include "sheetread.h"
#include "tiletext.h"
#include "update.h"

namespace {

const char usage_message[] = MSG_USAGE_SHEETCUT_U_T_R_G_B;

const char help[] =
    "usage: sheetcut [-u] [-t R,G,B] [--if-changed] sheet txtfile\n"
    "       sheetcut [-u] [-t R,G,B] [--if-changed]\n"
    "       sheetcut --help | --version\n"
    "Cuts a GIF or PNG tile sheet into 16x16 tiles, written to a tile text file.\n"
    "Without a sheet and a text file, cuts monsters.gif, objects.gif and other.gif\n"
    "in the current directory into monsters.txt, objects.txt and other.txt.\n"
    "-u: the text file is the template: its colour lines, keys and names are kept\n"
    "where the sheet does not change them.\n"
    "-t R,G,B: fully transparent pixels are read as that colour (each 0 to 255).\n"
    "--if-changed: a text file that would get the bytes it has is left untouched.\n";

// The pairs converted when the command line names none; slot 0 stands for
// the program name, as in an argument vector.
const char *const std_args[] = {
    "sheetcut", "monsters.gif", "monsters.txt", "objects.gif", "objects.txt",
    "other.gif", "other.txt",
};

// Ends a pair that failed once its files are open: neither is left open,
// and its text file is not written.
int abandon_pair(sheet_cutter &cutter, text_writer &writer)
{
    cutter.close();
    writer.fclose_text_file();
    output_discard();
    return 1;
}

// Renames the pair's text file into place; false, told, when that fails.
bool commit_text_file(const char *text_name, unchanged_output unchanged)
{
    if (output_commit(unchanged) == 0)
        return true;
    std::fprintf(stderr, MSG_ERROR_WRITING_TEXT_FILE, printable(text_name).c_str());
    return false;
}

// Cuts the sheet into the text file as it stands (-u): 0 or 1, the exit
// status of the pair.
int update_pair(sheet_cutter &cutter, diagnostics &messages, const char *sheet_name, const char *text_name,
                unchanged_output unchanged)
{
    const update_result result = update_text_file(sheet_name, text_name, cutter, messages);
    for (const std::string &warning : result.warnings)
        std::fputs(warning.c_str(), stderr);
    if (!result.ok) {
        output_discard();
        if (!result.error.empty())
            std::fprintf(stderr, MSG_TEXT_LINE, result.error.c_str());
        return 1;
    }
    if (!commit_text_file(text_name, unchanged))
        return 1;
    std::printf("%s\n", result.summary.c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs(MSG_ERROR_WRITING_STANDARD_OUTPUT, stderr);
        return 1;
    }
    return 0;
}

// Whether a text file is there to be the template: one that does not
// exist is cut as without -u.
bool exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 || errno != ENOENT;
}

// A sheet's fault, printed: its exit status.
int print_fault(const status &fault)
{
    std::fputs(fault.message().c_str(), stderr);
    return fault.exit_status();
}

// Writes the open sheet's tiles, through `tile`, to the open text file
// until they end or a write fails (`write_failed`). A fault of the
// sheet's is printed and its exit status returned, 0 for none: the run
// ends on it.
template <class cell>
int write_tiles(sheet_cutter &cutter, text_writer &writer, tile<cell> &tile, bool &write_failed)
{
    int fault = 0;
    bool taken = true;
    while (!write_failed) {
        {
            const status cut = cutter.read_tile(tile, taken);
            if (!cut)
                fault = print_fault(cut);
        }
        if (fault != 0 || !taken)
            break;
        write_failed = !writer.write_text_tile(tile);
    }
    return fault;
}

int write_tiles(sheet_cutter &cutter, text_writer &writer, bool &write_failed)
{
    // A sheet of colour indexes needs no colour looked up per pixel.
    if (const pixel *colours = cutter.index_colours()) {
        writer.text_index_keys(colours);
        tile_indexes indexes = {};
        return write_tiles(cutter, writer, indexes, write_failed);
    }
    tile_pixels tile = {};
    return write_tiles(cutter, writer, tile, write_failed);
}

// What the command line asks for.
struct cut_request {
    bool update = false;  // -u
    unchanged_output unchanged = unchanged_output::replace;  // --if-changed
    bool see_through = false;  // -t
    pixel see_through_colour = {0, 0, 0};
    // The sheets and text files in pairs from args[1]; slot 0 stands for
    // the program name, as in an argument vector.
    const char *const *args = nullptr;
    int argc = 0;
};

// Reads the options and operands; false when the run ends there, with
// exit status 1.
bool read_command_line(int argc, char **argv, cut_request &request)
{
    const parsed_options parsed =
        parse_options(argc, argv, {{'u', false}, {'t', true}, {0, false, "if-changed"}});
    // Given again, the last colour is the one.
    for (const option_found &option : parsed.options) {
        if (option.word) {
            request.unchanged = unchanged_output::keep;
        } else if (option.letter == 'u') {
            request.update = true;
        } else if (parse_colour(option.value, request.see_through_colour)) {
            request.see_through = true;
        } else {
            std::fputs(MSG_T_NEEDS_A_COLOUR_R_G_B, stderr);
            std::fputs(usage_message, stderr);
            return false;
        }
    }
    const int names = argc - parsed.first_operand;
    if (parsed.error != option_error::none || (names != 0 && names != 2)) {
        std::fputs(usage_message, stderr);
        return false;
    }
    request.args = argv + parsed.first_operand - 1;
    request.argc = names + 1;
    if (names == 0) {
        request.args = std_args;
        request.argc = sizeof std_args / sizeof std_args[0];
    }
    return true;
}

// A text file that is one of the sheets would be lost before it is read:
// every output against every input, before anything is written. False,
// told, when one is.
bool outputs_apart(const cut_request &request)
{
    for (int out = 2; out < request.argc; out += 2)
        for (int in = 1; in < request.argc; in += 2)
            if (output_is_input(request.args[out], request.args[in])) {
                std::fprintf(stderr, MSG_IS_BOTH_AN_INPUT_AND_THE_OUTPUT, printable(request.args[out]).c_str());
                return false;
            }
    return true;
}

// Cuts the sheet into a new text file: 0, or the exit status of the pair.
int cut_pair(sheet_cutter &cutter, text_writer &writer, const char *sheet_name, const char *text_name,
             unchanged_output unchanged)
{
    const status opened = cutter.open(sheet_name);
    if (!opened) {
        std::fputs(opened.message().c_str(), stderr);
        output_discard();
        return 1;
    }
    // The sheet's colours are the colour lines, reordered in this copy
    // when the filler asks for it.
    palette lines = cutter.colours();
    if (!writer.fopen_text_file(text_name, lines))
        return abandon_pair(cutter, writer);
    bool write_failed = false;
    const int fault = write_tiles(cutter, writer, write_failed);
    if (fault != 0) {
        abandon_pair(cutter, writer);
        return fault;
    }
    int order[MAXCOLORMAPSIZE];
    if (!write_failed && cutter.line_order(order) > 0)
        write_failed = !writer.text_reorder_lines(order);
    if (write_failed) {
        std::fprintf(stderr, MSG_ERROR_WRITING_TEXT_FILE, printable(text_name).c_str());
        return abandon_pair(cutter, writer);
    }
    const int missing = writer.text_file_problems();
    const bool read_failed = cutter.close() != 0;
    write_failed = writer.fclose_text_file() != 0;
    if (read_failed || write_failed) {
        output_discard();
        if (read_failed)
            std::fputs(cutter.reading_failed(sheet_name).message().c_str(), stderr);
        else
            std::fprintf(stderr, MSG_ERROR_WRITING_TEXT_FILE, printable(text_name).c_str());
        return 1;
    }
    // A pixel written as '?' would read back as no colour at all.
    if (missing > 0) {
        output_discard();
        std::fprintf(stderr, MSG_TEXT_FILE_NOT_WRITTEN_A_COLOUR_LINE, printable(text_name).c_str(), missing);
        return 1;
    }
    if (!commit_text_file(text_name, unchanged))
        return 1;
    return 0;
}

}  // namespace

// The tool, cutting with `cutter`: main's, or a fuzz target's with its
// limits. The text files' messages are printed as they come.
int sheetcut_run(sheet_cutter &cutter, int argc, char **argv);

int main(int argc, char **argv)
{
    stream_diagnostics warnings(stderr);
    sheet_cutter cutter(warnings);
    return sheetcut_run(cutter, argc, argv);
}

int sheetcut_run(sheet_cutter &cutter, int argc, char **argv)
{
    stream_diagnostics text_messages(stderr);
    text_writer writer(text_messages);
    std::string answer;
    if (standard_answer(argc, argv, "sheetcut", help, answer)) {
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        const status written = standard_output_flushed(stdout);
        return written ? 0 : print_fault(written);
    }
    output_protect();
    cut_request request;
    if (!read_command_line(argc, argv, request))
        return 1;
    if (request.see_through)
        cutter.transparent_colour(&request.see_through_colour);
    if (!outputs_apart(request))
        return 1;
    for (int i = 1; i + 1 < request.argc; i += 2) {
        const char *sheet_name = request.args[i];
        const char *text_name = request.args[i + 1];
        const int failed = request.update && exists(text_name)
                               ? update_pair(cutter, text_messages, sheet_name, text_name, request.unchanged)
                               : cut_pair(cutter, writer, sheet_name, text_name, request.unchanged);
        if (failed != 0)
            return failed;
    }
    return 0;
}
