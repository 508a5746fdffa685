// The LZW decoder of GIF image data, apart from the file around it.
//
// The data is a stream of codes packed least significant bit first into
// sub-blocks that the source hands over one at a time. With a minimum code
// size m (0 .. 8), codes below 2^m are roots, one colour index each; 2^m
// clears the table, 2^m + 1 ends the data; each code after the first adds
// a table entry, the previous string and the first index of this one, and
// codes grow from m + 1 bits to 12 as the table fills its 4096 entries.
// One decoder runs at a time.
#pragma once

#include <cstddef>
#include <cstdio>

struct lzw_source {
    // Puts the next sub-block's data bytes (at most 255) at `into`: their
    // count; 0 or less when the data has ended (the terminator, or a read
    // failure already reported).
    int (*block)(unsigned char *into);
    // Told once, when the end code is met (the first code after a clear
    // that is past the roots counts too), to skip what follows of the data.
    void (*end)();
    // Told when a code's chain through the table loops, which only broken
    // data can make; it must not return (the GIF reader ends the program).
    void (*circular)();
};

// Starts decoding. False when `min_code_size` is past 8: its roots would
// have no colour.
bool lzw_start(int min_code_size, lzw_source source);

// How the last lzw_decode that gave fewer indexes than asked ended.
enum class lzw_stop {
    none,     // it gave every index asked for
    end,      // the end code; every later call gives none
    ran_out,  // the sub-blocks ended short of a whole code
};

// Decodes the next `len` colour indexes into `out`: their count, `len`
// unless the data stops first (lzw_stopped says how). A string that runs
// past `len` is kept and goes on at the next call.
//
// Strings are copied whole from where they were last written, so the
// caller must leave what it was given alone for a while. Calls whose `out`
// goes on exactly where the call before ended make one window; an `out`
// anywhere else starts the next. Strings of the current window and of the
// one before are copied from there: until a window ends, the caller must
// not write over it or the window before (a reader of strips, say, takes
// turns with two strip buffers). Older strings are rebuilt from the table.
// A copy may read up to LZW_SLACK - 1 bytes past a string, never writing
// there: each buffer needs LZW_SLACK bytes readable past its end.
constexpr std::size_t LZW_SLACK = 16;
std::size_t lzw_decode(unsigned char *out, std::size_t len);

lzw_stop lzw_stopped();

// Starts the next window even where the next `out` goes on from the last.
void lzw_new_window();

// Keeps the strings of the last `windows` windows before the current one
// in reach, rather than of the one before: the caller leaves that many
// alone. Set after lzw_start, which sets 1.
void lzw_reach(unsigned int windows);

// Indexes of the last string that lzw_decode has kept back.
std::size_t lzw_pending();

// The bit reader code by code: with `flag` not 0, starts it over (no bits
// held, the sub-blocks not ended) and gives 0; otherwise the next code of
// `code_size` bits, or -1 once the sub-blocks have ended short of one. Its
// bits come from the source of the last lzw_start; `file` is that
// source's, not read here. For reading codes apart from the decoder.
int GetCode(std::FILE *file, int code_size, int flag);
