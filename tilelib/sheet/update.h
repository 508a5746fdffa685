// `sheetcut -u`: the tile text file is the template. The sheet's tiles are
// written again into it, keeping everything of the old file that the
// sheet does not change, so that an unedited sheet gives back the file and
// an edited one changes only where its art changed:
//
//   colour lines  every old line, with its key and in its place, used or
//                 not; a colour new to the file gets a line after them,
//                 with the first key of the key order that no line has
//   tiles         in the sheet's order, each paired with an old tile by
//                 the alignment of tilealign.h: a tile paired keeps the old
//                 tile's name as written, a tile added takes the name a
//                 plain cut gives its position; headers numbered from 0, in
//                 the written layout
#pragma once

#include <string>
#include <vector>

#include "status.h"

class sheet_cutter;

// What an update came to. On failure the messages of the reader and the
// writer have been told already, and `error`, when not empty, is the last line
// to print; the text file is as it was.
struct update_result {
    bool ok = false;
    std::vector<std::string> warnings;  // lines to print, each with its line feed
    std::string error;
    std::string summary;  // the sheet against the old file, in tilediff's form, no line feed
};

// Cuts `sheet` into `text_name`, which exists, with the text file as it
// stands as the template. The text file is left pending (outfile.h) for the
// caller to commit.
// The text file's reader and writer tell their messages to `messages`.
// The sheet is cut by `cutter`, the tool's, which the pairs without a
// template cut with too: a GIF without a table of its own is cut with the
// table of the sheet before, whichever way that one was cut.
update_result update_text_file(const char *sheet, const char *text_name, sheet_cutter &cutter,
                               diagnostics &messages);
