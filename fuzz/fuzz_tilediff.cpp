// The whole of tilediff, from the bytes of two tile text files to its
// lines and its page. The first byte's low bit asks for the page; the next
// two give the length of the old file (little-endian, taken modulo what is
// left), the rest after it being the new file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_common.h"

int tilediff_main(int argc, char **argv);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const bool page = (data[0] & 1) != 0;
    const size_t rest = size - 3;
    const size_t old_size = rest == 0 ? 0 : (data[1] | static_cast<size_t>(data[2]) << 8) % (rest + 1);
    const std::string old_name = fuzz::scratch() + "old.txt";
    const std::string new_name = fuzz::scratch() + "new.txt";
    const std::string page_name = fuzz::scratch() + "diff.html";
    fuzz::write_input(old_name, data + 3, old_size);
    fuzz::write_input(new_name, data + 3 + old_size, rest - old_size);
    const char *argv[] = {"tilediff", old_name.c_str(), new_name.c_str(), page_name.c_str(), nullptr};
    const int status = fuzz::run(tilediff_main, page ? 4 : 3, argv);
    if (status != 0 && status != 1 && status != 2)
        std::abort();
    return 0;
}
