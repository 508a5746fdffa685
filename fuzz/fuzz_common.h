// What the fuzz targets share: a scratch directory for the files a run
// reads and writes, silenced tool messages, one run of a tool's driver
// (which returns whatever way the tool ends), and one cut of a sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sheetlimits.h"

class sheet_cutter;

namespace fuzz {

// The scratch directory (made once, on a memory file system when there is
// one), with a trailing "/".
const std::string &scratch();

// The limits a fuzz target cuts sheets within: a few bytes may declare a
// sheet of millions of tiles, all cut from rows no data reached, or an
// interlaced one of gigabytes. The tools refuse by the header what passes
// the memory budget (sheetlimits.h), here as ever, but fuzzing wants many
// short runs, so at most 256 tiles are cut and rows past a million pixels
// fail as memory running out. The tools themselves take on any size
// within the budget, and the test suite covers those sizes.
sheet_limits cut_limits();

// Writes `size` bytes to `path`.
void write_input(const std::string &path, const uint8_t *data, size_t size);

// Runs `driver` with the given arguments, giving its exit status. The
// tool's own messages are dropped: the sanitizers and the fuzzer still
// report on the standard error descriptor. A run that leaves a temporary
// output behind in the scratch directory aborts.
int run(const std::function<int(int, char **)> &driver, int argc, const char *const *argv);

// sheetcut's driver, cutting with the cutter it is handed.
using sheetcut_driver = int (*)(sheet_cutter &cutter, int argc, char **argv);

// Runs `sheetcut` on a sheet of the given bytes, written as `name` in the
// scratch directory, with a cutter made here within `limits`, into a text
// file of no tile set (the catalogue is the text target's to fuzz, and
// naming every tile would take most of each run). A failing sheet comes
// back as the run's status, with nothing left open or pending; the same
// cutter then cuts the sheet again, and where the run succeeded so must
// that cut. Anything else aborts.
void cut_sheet(sheetcut_driver sheetcut, const uint8_t *data, size_t size, const char *name,
               const sheet_limits &limits);

}  // namespace fuzz
