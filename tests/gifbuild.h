// A small GIF writer of the tests' own: every byte and every LZW code is
// placed explicitly, so that tests can build exactly the clear codes, end
// codes, full tables, short sub-blocks, extensions, stray bytes and cuts
// they need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gifbuild {

struct rgb {
    unsigned char r, g, b;
};

struct Code {
    int value;
    int width;  // bits
};

std::string le16(int value);

// "GIF89a" or any other six bytes.
std::string header(const std::string &signature = "GIF89a");

// Logical screen descriptor; `packed` as the format has it.
std::string screen(int width, int height, int packed, int background = 0, int aspect = 0);

// The table-size field n for a table of `entries` (a power of two, 2..256).
int table_bits(size_t entries);

std::string colour_table(const std::vector<rgb> &colours);

// "!" label, the sub-blocks, the terminator.
std::string extension(int label, const std::vector<std::string> &sub_blocks);

// "," left top width height packed.
std::string descriptor(int width, int height, int packed);

// Codes packed least significant bit first.
std::string pack(const std::vector<Code> &codes);

// Data cut into sub-blocks of `size` bytes (the last may be shorter), then
// the terminator unless `terminate` is false.
std::string sub_blocks(const std::string &data, size_t size = 255, bool terminate = true);

// LZW codes for `indexes` with their widths as a decoder grows them: a
// clear code first, then the greedy longest-match codes, the end code last.
// With `clear_when_full` a clear code follows the code that fills the
// table; without, codes go on at 12 bits with no new entries.
std::vector<Code> lzw(const std::vector<uint8_t> &indexes, int min_code_size,
                      bool clear_when_full = true, bool end = true);

// Image indexes of a `width` x `height` image, row by row, put into the
// order in which an interlaced image sends its rows.
std::vector<uint8_t> interlace(const std::vector<uint8_t> &indexes, int width, int height);

// A whole, plain GIF: header, screen with a global table, one image
// descriptor, the LZW data in sub-blocks of `block_size`, the trailer.
std::string gif(int width, int height, const std::vector<rgb> &colours,
                const std::vector<uint8_t> &indexes, bool interlaced = false,
                size_t block_size = 255);

// The smallest minimum code size for a table of `entries` colours (2 at least).
int min_code_size(size_t entries);

}  // namespace gifbuild
