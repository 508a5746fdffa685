// The LZW decoder on its own, fed code streams built code by code: clear
// codes, the code that is the next entry itself, a table that fills at
// 4096 entries with no clear after it, data that stops early, codes past
// the rules, any split of the output into calls, and two decoders at once.
#include "lzw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gifbuild.h"

namespace {

using gifbuild::Code;

// The source: packed codes in sub-blocks of `block_size` bytes.
struct Source {
    std::string data;
    size_t at = 0;
    size_t block_size = 255;
    int ends_told = 0;
};

int next_block(void *user, unsigned char *into)
{
    Source &s = *static_cast<Source *>(user);
    const size_t n = std::min(s.block_size, s.data.size() - s.at);
    std::memcpy(into, s.data.data() + s.at, n);
    s.at += n;
    return static_cast<int>(n);
}

void told_end(void *user) { static_cast<Source *>(user)->ends_told++; }

// A decoder and its source, made for each stream, on the heap: the
// decoder's tables are some 125 KiB.
struct Decoding {
    Source source;
    lzw_decoder decoder;
};

std::unique_ptr<Decoding> start_packed(std::string packed, int min_code_size, size_t sub_block = 255)
{
    auto d = std::make_unique<Decoding>();
    d->source.data = std::move(packed);
    d->source.block_size = sub_block;
    EXPECT_TRUE(d->decoder.start(min_code_size, {next_block, told_end, &d->source}));
    return d;
}

std::unique_ptr<Decoding> start(const std::vector<Code> &codes, int min_code_size, size_t sub_block = 255)
{
    return start_packed(gifbuild::pack(codes), min_code_size, sub_block);
}

// Decodes up to `want` indexes in calls of `chunk`, taking turns with
// `turns` buffers, as the decoder's contract asks for a reach of `turns` -
// 1 windows; what came out, in order.
std::vector<unsigned char> decode(lzw_decoder &decoder, size_t want, size_t chunk, int turns = 2)
{
    if (turns != 2)
        decoder.reach(static_cast<unsigned int>(turns - 1));
    std::vector<std::vector<unsigned char>> buffers(static_cast<size_t>(turns),
                                                    std::vector<unsigned char>(chunk + LZW_SLACK));
    std::vector<unsigned char> out;
    for (size_t turn = 0; out.size() < want; turn = (turn + 1) % buffers.size()) {
        const size_t ask = std::min(chunk, want - out.size());
        const size_t got = decoder.decode(buffers[turn].data(), ask);
        out.insert(out.end(), buffers[turn].begin(), buffers[turn].begin() + static_cast<long>(got));
        if (got < ask)
            break;
    }
    return out;
}

std::vector<uint8_t> noise(size_t n, int colours, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (uint8_t &x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<uint8_t>((seed >> 16) % static_cast<uint32_t>(colours));
    }
    return v;
}

// Runs of one index, so that most codes are the next entry itself.
std::vector<uint8_t> runs(size_t n, int colours)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<uint8_t>(i / 97 % static_cast<size_t>(colours));
    return v;
}

TEST(Lzw, EncodedIndexesComeBackInAnySplitOfTheOutput)
{
    struct Case {
        const char *label;
        std::vector<uint8_t> indexes;
        int min_code_size;
        bool clear_when_full;
    };
    const Case cases[] = {
        {"noise, 16 colours, a clear at each full table", noise(60000, 16, 1), 4, true},
        {"noise, 16 colours, the table full at 4096 and kept", noise(60000, 16, 2), 4, false},
        {"noise, 256 colours", noise(30000, 256, 3), 8, true},
        {"runs, two colours, no clear when full", runs(80000, 2), 2, false},
        {"runs, four colours", runs(80000, 4), 2, true},
        {"one colour throughout, no clear when full", std::vector<uint8_t>(20000, 1), 2, false},
        // Minimum code size 1: clear 2, end 3, entries from 4; a run at the
        // start would send entry 4 as the second code, which 2 bits cannot.
        {"runs, two colours, minimum code size 1", runs(80000, 2), 1, true},
        {"noise, two colours, minimum code size 1", noise(60000, 2, 4), 1, true},
    };
    for (const Case &c : cases)
        for (size_t chunk : {size_t{1}, size_t{7}, size_t{320}, size_t{5120}, c.indexes.size()})
            for (size_t sub_block : {size_t{255}, size_t{1}})
                for (int turns : {2, 5}) {
                SCOPED_TRACE(std::string(c.label) + ", calls of " + std::to_string(chunk) +
                             ", sub-blocks of " + std::to_string(sub_block) + ", " +
                             std::to_string(turns) + " buffers in turn");
                const auto d = start(gifbuild::lzw(c.indexes, c.min_code_size, c.clear_when_full),
                                     c.min_code_size, sub_block);
                const std::vector<unsigned char> out = decode(d->decoder, c.indexes.size(), chunk, turns);
                ASSERT_EQ(out.size(), c.indexes.size());
                EXPECT_TRUE(std::equal(out.begin(), out.end(), c.indexes.begin()));
                EXPECT_EQ(d->decoder.pending(), 0u);
                // Asked for more: the end code, told once.
                unsigned char more;
                EXPECT_EQ(d->decoder.decode(&more, 1), 0u);
                EXPECT_EQ(d->decoder.stopped(), lzw_stop::end);
                EXPECT_EQ(d->source.ends_told, 1);
            }
}

// Minimum code size 2: roots 0 to 3, clear 4, end 5, entries from 6, codes
// of 3 bits until entry 7 is made, then 4.
TEST(Lzw, HandMadeCodeStreams)
{
    struct Case {
        const char *label;
        std::vector<Code> codes;
        std::vector<unsigned char> out;
        lzw_stop stop;
    };
    const Case cases[] = {
        // 6 is the entry that 2 makes: 1's string and its own first index.
        {"the next entry itself", {{4, 3}, {1, 3}, {6, 3}, {2, 3}, {5, 4}}, {1, 1, 1, 2}, lzw_stop::end},
        {"clear codes at the start, in a row and in the middle",
         {{4, 3}, {4, 3}, {3, 3}, {0, 3}, {4, 3}, {2, 3}, {6, 3}, {5, 3}},
         {3, 0, 2, 2, 2},
         lzw_stop::end},
        {"no clear code first", {{1, 3}, {2, 3}, {6, 3}, {5, 4}}, {1, 2, 1, 2}, lzw_stop::end},
        {"the end code right away", {{4, 3}, {5, 3}, {1, 3}}, {}, lzw_stop::end},
        {"a first code past the roots ends the data", {{4, 3}, {7, 3}, {1, 3}}, {}, lzw_stop::end},
        // No end code: 16 bits of codes, and the bits run out within the next.
        {"cut short", {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {1, 4}}, {1, 2, 1, 2, 1}, lzw_stop::ran_out},
        // A code past the next free entry stands for the string before and
        // its first index, as the next entry would; 6 is then 0 0.
        {"a code past the next free entry", {{4, 3}, {0, 3}, {7, 3}, {6, 3}, {5, 4}},
         {0, 0, 0, 0, 0}, lzw_stop::end},
        // 7 is 1 1 2; 10, past the next free entry 9, is 7's string and its
        // first index, and makes 9 of 7 and 1; then 9 itself.
        {"strings past the rules built on an entry made before",
         {{4, 3}, {1, 3}, {6, 3}, {2, 3}, {7, 4}, {10, 4}, {9, 4}, {5, 4}},
         {1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1},
         lzw_stop::end},
        // 6 to 15 are runs of 2 to 11 ones, each the next entry itself;
        // 17, past the next free entry 16, is 15's run and one more.
        {"a string past the rules built on a run longer than a head",
         {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}, {14, 4},
          {15, 4}, {17, 5}, {5, 5}},
         std::vector<unsigned char>(78, 1),
         lzw_stop::end},
        // 24 bits of codes, the last ending on the data's last bit.
        {"the last code ends on the last bit, no end code",
         {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {1, 4}, {2, 4}, {3, 4}},
         {1, 2, 1, 2, 1, 2, 3},
         lzw_stop::ran_out},
    };
    for (const Case &c : cases)
        for (size_t sub_block : {size_t{1}, size_t{3}, size_t{255}}) {
            SCOPED_TRACE(std::string(c.label) + ", sub-blocks of " + std::to_string(sub_block));
            const auto d = start(c.codes, 2, sub_block);
            const std::vector<unsigned char> out = decode(d->decoder, 100, 100);
            EXPECT_EQ(out, c.out);
            EXPECT_EQ(d->decoder.stopped(), c.stop);
            EXPECT_EQ(d->source.ends_told, c.stop == lzw_stop::end ? 1 : 0);
        }
}

// A code stream of minimum code size 2 and what it stands for: a clear,
// then `count` roots 0 1 2 3 0 1 ..., each after the first making an
// entry, the width growing as a decoder grows it.
struct Stream {
    std::vector<Code> codes;
    std::vector<unsigned char> out;
    int next = 6;   // the next free entry, 4096 when the table is full
    int width = 3;  // the width of the next code
    void add(int code, std::vector<unsigned char> indexes, bool makes_entry = true)
    {
        codes.push_back({code, width});
        out.insert(out.end(), indexes.begin(), indexes.end());
        if (makes_entry && next < 4096 && ++next == 1 << width && width < 12)
            width++;
    }
};

Stream roots(int count)
{
    Stream s;
    s.codes.push_back({4, 3});
    for (int i = 0; i < count; i++)
        s.add(i % 4, {static_cast<unsigned char>(i % 4)}, i > 0);
    return s;
}

// Streams whose codes land where the decoder's common path changes hands:
// the code that is the next entry itself at each width, at its first and
// last entry; a table full at 4096 kept or cleared; each decoded in calls
// of several lengths from sub-blocks of several sizes (3 bytes hold two
// 12-bit codes exactly; 1 splits every code).
TEST(Lzw, CodesAtTheEdgesOfWidthsTablesAndSubBlocks)
{
    struct Case {
        std::string label;
        Stream stream;
    };
    std::vector<Case> cases;
    for (int width = 3; width <= 12; width++)
        for (int next : {width == 3 ? 6 : 1 << (width - 1), (1 << width) - 1}) {
            Stream s = roots(next - 5);  // roots after the first make entries from 6
            EXPECT_EQ(s.next, next);
            EXPECT_EQ(s.width, width);
            const unsigned char last = s.out.back();
            s.add(next, {last, last});
            s.add(5, {}, false);
            cases.push_back({"the next entry itself at " + std::to_string(next) + ", " + std::to_string(width) +
                                 " bits",
                             s});
        }
    {
        // 4091 roots fill the table; 4095 is the last entry made, of roots
        // 4089 and 4090, which are 1 and 2.
        Stream s = roots(4091);
        EXPECT_EQ(s.next, 4096);
        s.add(4095, {1, 2});
        s.add(3, {3});
        s.add(4, {}, false);
        s.width = 3;
        s.next = 6;
        s.add(2, {2}, false);
        s.add(6, {2, 2});
        s.add(5, {}, false);
        cases.push_back({"the table full at 4096, codes at 12 bits, then a clear", s});
    }
    {
        Stream s = roots(4091);
        s.add(4, {}, false);
        s.width = 3;
        s.add(1, {1}, false);
        s.add(5, {}, false);
        cases.push_back({"the table full at 4096 and cleared at once", s});
    }
    for (const Case &c : cases)
        for (size_t sub_block : {size_t{1}, size_t{3}, size_t{255}})
            for (size_t chunk : {size_t{1}, size_t{5}, c.stream.out.size()}) {
                SCOPED_TRACE(c.label + ", sub-blocks of " + std::to_string(sub_block) + ", calls of " +
                             std::to_string(chunk));
                const auto d = start(c.stream.codes, 2, sub_block);
                EXPECT_EQ(decode(d->decoder, c.stream.out.size() + 1, chunk), c.stream.out);
                EXPECT_EQ(d->decoder.stopped(), lzw_stop::end);
                EXPECT_EQ(d->source.ends_told, 1);
            }
}

// Data that ends after any of its bytes gives the indexes of the codes
// that lie whole within it, and stops as having run out.
TEST(Lzw, DataCutAfterAnyByteGivesItsWholeCodes)
{
    const Stream s = roots(700);  // widths 3 to 10, one index a code
    const std::string packed = gifbuild::pack(s.codes);
    for (size_t bytes = 0; bytes < packed.size(); bytes++)
        for (size_t sub_block : {size_t{1}, size_t{255}}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, sub-blocks of " + std::to_string(sub_block));
            size_t whole = 0, bits = 0;
            for (const Code &c : s.codes)
                if ((bits += static_cast<size_t>(c.width)) <= 8 * bytes)
                    whole++;
            const size_t indexes = whole > 0 ? whole - 1 : 0;  // the clear gives none
            const auto d = start_packed(packed.substr(0, bytes), 2, sub_block);
            const std::vector<unsigned char> out = decode(d->decoder, s.out.size(), 64);
            EXPECT_EQ(out, std::vector<unsigned char>(s.out.begin(), s.out.begin() + static_cast<long>(indexes)));
            EXPECT_EQ(d->decoder.stopped(), lzw_stop::ran_out);
        }
}

// After 0 and the code 7 past the table, entry 6 is 0 0 and 6 makes entry
// 7 with 7 as its own prefix: taking 7 then loops, and the decoder stays
// stopped there.
TEST(Lzw, ALoopInTheTableIsReported)
{
    const auto d = start({{4, 3}, {0, 3}, {7, 3}, {6, 3}, {7, 4}, {5, 4}}, 2);
    std::vector<unsigned char> out(16 + LZW_SLACK);
    EXPECT_LT(d->decoder.decode(out.data(), 16), 16u);
    EXPECT_EQ(d->decoder.stopped(), lzw_stop::circular);
    EXPECT_EQ(d->decoder.decode(out.data(), 16), 0u);
    EXPECT_EQ(d->decoder.stopped(), lzw_stop::circular);
    EXPECT_EQ(d->source.ends_told, 0);
}

TEST(Lzw, AStringLongerThanTheCallIsKeptForTheNext)
{
    // 1, then 6 = 1 1, 7 = 1 1 1, 8 = 1 1 1 1: ten indexes in four codes.
    const auto d = start({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {8, 4}, {5, 4}}, 2);
    lzw_decoder &decoder = d->decoder;
    std::vector<unsigned char> a(4 + LZW_SLACK), b(4 + LZW_SLACK);
    ASSERT_EQ(decoder.decode(a.data(), 4), 4u);
    EXPECT_EQ(decoder.pending(), 2u);  // 7's string: one index placed, two kept
    ASSERT_EQ(decoder.decode(b.data(), 4), 4u);
    ASSERT_EQ(decoder.decode(a.data(), 4), 2u);
    EXPECT_EQ(decoder.stopped(), lzw_stop::end);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 1);
}

// The decoder index by index gives what it gives in runs, then stops at
// the end code, or as having run out when the data is cut short, and
// again at the next call.
TEST(Lzw, IndexesOneByOneComeOutAsInRuns)
{
    const std::vector<uint8_t> indexes = noise(3000, 16, 7);
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "whole");
        std::string packed = gifbuild::pack(gifbuild::lzw(indexes, 4, true));
        if (cut)
            packed.resize(packed.size() / 2);
        const auto d = start_packed(packed, 4);
        std::vector<uint8_t> out;
        unsigned char index[1 + LZW_SLACK];
        while (d->decoder.decode(index, 1) == 1)
            out.push_back(index[0]);
        const lzw_stop stop = cut ? lzw_stop::ran_out : lzw_stop::end;
        EXPECT_EQ(d->decoder.stopped(), stop);
        if (cut) {
            ASSERT_LT(out.size(), indexes.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), indexes.begin()));
        } else {
            EXPECT_EQ(out, indexes);
        }
        EXPECT_EQ(d->decoder.decode(index, 1), 0u);
        EXPECT_EQ(d->decoder.stopped(), stop);
    }
}

// Two decoders, each with its own source, stream and buffers, taking turns
// call by call: each gives its own stream's indexes, whatever the other
// has decoded in between.
TEST(Lzw, TwoDecodersInterleavedEachGiveTheirOwnIndexes)
{
    const std::vector<uint8_t> first = noise(40000, 16, 11), second = runs(50000, 4);
    const auto a = start(gifbuild::lzw(first, 4, true), 4, 255);
    const auto b = start(gifbuild::lzw(second, 2, false), 2, 7);
    const size_t chunk = 320;
    std::vector<unsigned char> bufs[2][2];
    for (auto &pair : bufs)
        for (auto &buf : pair)
            buf.resize(chunk + LZW_SLACK);
    std::vector<uint8_t> out_a, out_b;
    for (size_t turn = 0; out_a.size() < first.size() || out_b.size() < second.size(); turn++) {
        const struct {
            Decoding &d;
            const std::vector<uint8_t> &want;
            std::vector<uint8_t> &got;
            std::vector<unsigned char> &buf;
        } sides[] = {{*a, first, out_a, bufs[0][turn % 2]}, {*b, second, out_b, bufs[1][turn % 2]}};
        for (const auto &side : sides) {
            const size_t ask = std::min(chunk, side.want.size() - side.got.size());
            if (ask == 0)
                continue;
            const size_t n = side.d.decoder.decode(side.buf.data(), ask);
            ASSERT_EQ(n, ask);
            side.got.insert(side.got.end(), side.buf.begin(), side.buf.begin() + static_cast<long>(n));
        }
    }
    EXPECT_EQ(out_a, first);
    EXPECT_EQ(out_b, second);
    unsigned char more[1 + LZW_SLACK];
    EXPECT_EQ(a->decoder.decode(more, 1), 0u);
    EXPECT_EQ(b->decoder.decode(more, 1), 0u);
    EXPECT_EQ(a->decoder.stopped(), lzw_stop::end);
    EXPECT_EQ(b->decoder.stopped(), lzw_stop::end);
    EXPECT_EQ(a->source.ends_told, 1);
    EXPECT_EQ(b->source.ends_told, 1);
}

TEST(Lzw, RootsPast255AreRefused)
{
    Source source;
    const auto decoder = std::make_unique<lzw_decoder>();
    EXPECT_FALSE(decoder->start(9, {next_block, told_end, &source}));
    EXPECT_TRUE(decoder->start(8, {next_block, told_end, &source}));
}

}  // namespace
