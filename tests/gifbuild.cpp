/*
 * Builds GIF data as std::string pieces that a caller can join by concatenation or replace with
 * hand-made bytes. For a whole image the indexes, reordered first if interlaced, become LZW codes
 * with bit widths, which are packed into bytes and cut into length-prefixed blocks. The coder sets
 * the widths by tracking the table a decoder would hold; the packer takes them as given and aborts
 * on a value that does not fit. Nothing is kept between calls.
 */
#include "gifbuild.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace gifbuild {

// Low byte first: 300 (0x12c) becomes 2c 01. Bits above the sixteenth are dropped.
std::string le16(int value)
{
    return std::string{static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}

std::string header(const std::string &signature) { return signature; }

std::string screen(int width, int height, int packed, int background, int aspect)
{
    return le16(width) + le16(height) + static_cast<char>(packed) +
           static_cast<char>(background) + static_cast<char>(aspect);
}

// 4 entries give 1 and 256 give 7; a count in between, such as 5, throws, as does 0.
int table_bits(size_t entries)
{
    for (int n = 0; n < 8; n++)
        if (entries == (2u << n))
            return n;
    throw std::invalid_argument("a colour table has 2, 4, ... 256 entries");
}

std::string colour_table(const std::vector<rgb> &colours)
{
    std::string bytes;
    for (const rgb &c : colours) {
        bytes += static_cast<char>(c.r);
        bytes += static_cast<char>(c.g);
        bytes += static_cast<char>(c.b);
    }
    return bytes;
}

std::string extension(int label, const std::vector<std::string> &blocks)
{
    std::string bytes = "!" + std::string(1, static_cast<char>(label));
    for (const std::string &b : blocks)
        bytes += static_cast<char>(b.size()) + b;
    return bytes + '\0';
}

std::string descriptor(int width, int height, int packed)
{
    return "," + le16(0) + le16(0) + le16(width) + le16(height) + static_cast<char>(packed);
}

std::string pack(const std::vector<Code> &codes)
{
    std::string bytes;
    // At most 7 bits wait here between codes. Values 4, 1 and 5 at 3 bits each make 0x14c: 4c goes
    // out, then the ninth bit as 01, padded with zeros.
    unsigned long long bits = 0;
    int count = 0;
    for (const Code &c : codes) {
        // A code wider than its width would spill into the next one.
        if (c.value >> c.width != 0)
            std::abort();
        bits |= static_cast<unsigned long long>(c.value) << count;
        count += c.width;
        while (count >= 8) {
            bytes += static_cast<char>(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        bytes += static_cast<char>(bits & 0xff);
    return bytes;
}

std::string sub_blocks(const std::string &data, size_t size, bool terminate)
{
    std::string bytes;
    // `size` must be 1 to 255, since each length takes one byte: 600 bytes at 255 give parts of
    // 255, 255 and 90. Empty data leaves just the terminator.
    for (size_t at = 0; at < data.size(); at += size) {
        std::string part = data.substr(at, size);
        bytes += static_cast<char>(part.size()) + part;
    }
    return terminate ? bytes + '\0' : bytes;
}

std::vector<Code> lzw(const std::vector<uint8_t> &indexes, int min_size, bool clear_when_full,
                      bool end)
{
    const int clear = 1 << min_size;
    std::vector<Code> codes;
    int width = 0;    // the decoder's code width
    int dec_max = 0;  // the decoder's next free entry: it makes one for every
                      // code after the first of a run, one step behind us
    int enc_next = 0;  // our next free entry
    bool first = true;
    std::map<std::pair<int, int>, int> dictionary;  // (prefix code, index) -> code

    auto emit = [&](int value) {
        codes.push_back({value, width});
        if (first) {
            first = false;
            return;
        }
        // With min_size 2, dec_max starts at 6 and the width at 3. The first code leaves dec_max
        // alone, the second makes it 7, the third 8, so the fourth code is the first at 4 bits.
        if (dec_max < 4096) {
            dec_max++;
            if (dec_max >= (1 << width) && width < 12)
                width++;
        }
    };
    auto emit_clear = [&] {
        // The clear code still goes out at the old width, because a decoder resets its own only
        // after reading it.
        codes.push_back({clear, width});
        width = min_size + 1;
        dec_max = enc_next = clear + 2;
        first = true;
        dictionary.clear();
    };

    width = min_size + 1;
    emit_clear();
    int prefix = -1;
    for (uint8_t index : indexes) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        // At minimum code size 1 the decoder reads the second code after a
        // clear at 2 bits, as giftopnm does, though the first code made
        // entry 4 (giflib reads it at 3): a string of that entry is sent
        // shorter instead, and the entry made again.
        auto found = dictionary.find({prefix, index});
        if (found != dictionary.end() && found->second < 1 << width) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (enc_next < 4096)
            dictionary[{prefix, index}] = enc_next++;
        // This index is not sent yet: after a clear it becomes the first code of the new run.
        prefix = index;
        if (enc_next == 4096 && clear_when_full)
            emit_clear();
    }
    if (prefix >= 0)
        emit(prefix);
    if (end)
        codes.push_back({clear + 1, width});
    return codes;
}

std::vector<uint8_t> interlace(const std::vector<uint8_t> &indexes, int width, int height)
{
    // Ten rows go out as 0 8, then 4, then 2 6, then 1 3 5 7 9.
    static const int first[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    std::vector<uint8_t> out;
    for (int pass = 0; pass < 4; pass++)
        for (int row = first[pass]; row < height; row += step[pass])
            out.insert(out.end(), indexes.begin() + row * width,
                       indexes.begin() + (row + 1) * width);
    return out;
}

int min_code_size(size_t entries)
{
    int size = 2;
    while ((1u << size) < entries)
        size++;
    return size;
}

std::string gif(int width, int height, const std::vector<rgb> &colours,
                const std::vector<uint8_t> &indexes, bool interlaced, size_t block_size)
{
    const int size = min_code_size(colours.size());
    const std::vector<uint8_t> order = interlaced ? interlace(indexes, width, height) : indexes;
    // table_bits() makes 5 colours throw here, though min_code_size() would round them up to 3
    // bits.
    return header() + screen(width, height, 0x80 | table_bits(colours.size())) +
           colour_table(colours) + descriptor(width, height, interlaced ? 0x40 : 0) +
           static_cast<char>(size) + sub_blocks(pack(lzw(order, size)), block_size) + ";";
}

}  // namespace gifbuild
