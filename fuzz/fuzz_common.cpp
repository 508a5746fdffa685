#include "fuzz_common.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sheetlimits.h"
#include "sheetread.h"
#include "status.h"

namespace fuzz {

namespace {

// Made at the first call, and the tools' messages silenced with it.
std::string make_scratch()
{
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/tilefuzz.XXXXXX" : "/tmp/tilefuzz.XXXXXX";
    if (!mkdtemp(&pattern[0]))
        std::abort();
    // The tools report through the stdio stream; the fuzzer and the
    // sanitizers write to the descriptor, which stays open.
    stderr = std::fopen("/dev/null", "w");
    return pattern + "/";
}

}  // namespace

const std::string &scratch()
{
    static const std::string dir = make_scratch();
    return dir;
}

sheet_limits cut_limits() { return {256, std::size_t{1} << 20, false}; }

void write_input(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
}

namespace {

// True when the scratch directory holds a temporary output: a run that
// neither committed nor discarded one of its outputs.
bool output_left_pending()
{
    DIR *dir = opendir(scratch().c_str());
    if (!dir)
        std::abort();
    bool found = false;
    while (const dirent *entry = readdir(dir))
        found |= entry->d_name[0] == '.' && std::strcmp(entry->d_name, ".") != 0 &&
                 std::strcmp(entry->d_name, "..") != 0;
    closedir(dir);
    return found;
}

}  // namespace

int run(const std::function<int(int, char **)> &driver, int argc, const char *const *argv)
{
    const int status = driver(argc, const_cast<char **>(argv));
    // Every way a run ends commits or discards its outputs; one left
    // behind would pile up run after run.
    if (output_left_pending())
        std::abort();
    return status;
}

namespace {

// The sheet `path` cut again by `cutter` to its end: whether all went well.
bool cut_again(sheet_cutter &cutter, const char *path)
{
    if (!cutter.open(path))
        return false;
    tile_pixels tile;
    bool taken = true;
    bool cut = true;
    while (cut && taken)
        cut = cutter.read_tile(tile, taken).ok();
    return cutter.close() == 0 && cut;
}

}  // namespace

void cut_sheet(sheetcut_driver sheetcut, const uint8_t *data, size_t size, const char *name,
               const sheet_limits &limits)
{
    const std::string sheet = scratch() + name;
    const std::string text = scratch() + "tiles.txt";
    write_input(sheet, data, size);
    const char *argv[] = {"sheetcut", sheet.c_str(), text.c_str(), nullptr};
    dropped_diagnostics warnings;
    sheet_cutter cutter(warnings);
    cutter.set_limits(limits);
    const int status = sheetcut(cutter, 3, const_cast<char **>(argv));
    if ((status != 0 && status != 1) || output_left_pending())
        std::abort();
    if (!cut_again(cutter, sheet.c_str()) && status == 0)
        std::abort();
}

}  // namespace fuzz
