// The LZW decoder of GIF image data, apart from the file around it.
//
// The data is a stream of codes packed least significant bit first into
// sub-blocks that the source hands over one at a time. With a minimum code
// size m (0 .. 8), codes below 2^m are roots, one colour index each; 2^m
// clears the table, 2^m + 1 ends the data; each code after the first adds
// a table entry, the previous string and the first index of this one, and
// codes grow from m + 1 bits to 12 as the table fills its 4096 entries.
// Each decoder is a value of its own: several can decode at once.
#pragma once

#include <cstddef>
#include <cstdint>

struct lzw_source {
    // Puts the next sub-block's data bytes (at most 255) at `into`: their
    // count; 0 or less when the data has ended (the terminator, or a read
    // failure the source has already dealt with).
    int (*block)(void *user, unsigned char *into);
    // Told once, when the end code is met (the first code after a clear
    // that is past the roots counts too), to skip what follows of the data.
    void (*end)(void *user);
    void *user;  // handed to both
};

// How the last decode that gave fewer indexes than asked ended.
enum class lzw_stop {
    none,      // it gave every index asked for
    end,       // the end code; every later call gives none
    ran_out,   // the sub-blocks ended short of a whole code
    circular,  // a code's chain through the table loops, which only broken
               // data can make; every later call gives none
};

// A copy may read up to LZW_SLACK - 1 bytes past a string, never writing
// there: each buffer handed to decode needs LZW_SLACK bytes readable past
// its end.
constexpr std::size_t LZW_SLACK = 16;

class lzw_decoder {
public:
    lzw_decoder() = default;
    lzw_decoder(const lzw_decoder &) = delete;  // the places it keeps point into its owner's buffers
    lzw_decoder &operator=(const lzw_decoder &) = delete;

    // Starts decoding. False when `min_code_size` is past 8: its roots
    // would have no colour.
    bool start(int min_code_size, lzw_source source);

    // Decodes the next `len` colour indexes into `out`: their count, `len`
    // unless the data stops first (stopped says how). A string that runs
    // past `len` is kept and goes on at the next call.
    //
    // Strings are copied whole from where they were last written, so the
    // caller must leave what it was given alone for a while. Calls whose
    // `out` goes on exactly where the call before ended make one window; an
    // `out` anywhere else starts the next. Strings of the current window and
    // of the one before are copied from there: until a window ends, the
    // caller must not write over it or the window before (a reader of
    // strips, say, takes turns with two strip buffers). Older strings are
    // rebuilt from the table.
    std::size_t decode(unsigned char *out, std::size_t len);

    lzw_stop stopped() const { return stopped_; }

    // Starts the next window even where the next `out` goes on from the last.
    void new_window() { window_next = nullptr; }

    // Keeps the strings of the last `windows` windows before the current one
    // in reach, rather than of the one before: the caller leaves that many
    // alone. Set after start, which sets 1.
    void reach(unsigned int windows);

    // Indexes of the last string that decode has kept back.
    std::size_t pending() const { return stack_len - sp; }

private:
    static constexpr int MAX_LWZ_BITS = 12;              // widest code
    static constexpr int MAX_TABLE = 1 << MAX_LWZ_BITS;  // 4096 table entries
    static constexpr int STACK_SIZE = 2 * MAX_TABLE;     // a walked string; longer ones loop
    static constexpr int MAX_SUB_BLOCK = 255;            // data bytes in a sub-block
    static constexpr int CARRIED_BYTES = 2;              // kept from sub-block to sub-block
    static constexpr int BIT_BUFFER = 280;               // carried bytes + a sub-block + slack

    void fill_bit_buffer();
    unsigned int code_bits(int at) const;
    std::uint64_t word_at(int at) const;
    int get_code(int size);
    void reset_table();
    void end_of_data();
    void add_entry(int first_index);
    bool in_reach(int code) const { return epoch - places[code].held <= reach_; }
    unsigned char *walk(int code, unsigned char *begin, unsigned char *end);
    void write_back(int code, unsigned char *end);
    std::size_t expand(int code, unsigned char *to, std::size_t room, bool in_window);
    int take_first_code();
    int next_code(bool *root);
    std::size_t slow_code(unsigned char *out, std::size_t room);
    bool long_string(std::size_t code, bool again, unsigned char *o, std::size_t n, std::size_t room,
                     std::size_t prev_len);
    void long_entry(std::size_t made, int prefix, unsigned int last, std::uint64_t head, const unsigned char *where,
                    std::uint32_t now);
    std::size_t fast_codes(unsigned char *out, unsigned char *end);

    lzw_source source = {nullptr, nullptr, nullptr};

    // --- bit reader ---
    unsigned char bit_buf[BIT_BUFFER] = {};  // [0..1] carried bytes, [2..] the sub-block
    int curbit = 0;                          // next bit to take
    int lastbit = 0;                         // first bit after the buffered data
    bool done = false;                       // the sub-blocks have ended
    int last_byte = CARRIED_BYTES;           // buffer position after the last data byte

    // --- the table ---
    // The table, its places and the stack are cleared at the first start,
    // not as the decoder is made: a cutter holds one for every sheet,
    // and a PNG's never starts.
    bool cleared = false;
    bool fresh = false;       // no code taken since the start
    bool data_ended = false;  // the end code has been met
    bool looped = false;      // a chain through the table looped
    lzw_stop stopped_ = lzw_stop::none;
    int set_code_size = 0;  // minimum code size, 0 .. 8
    int code_size = 0;      // current code width, set_code_size + 1 .. 12
    int clear_code = 0;     // 2^set_code_size; codes below are roots
    int end_code = 0;       // clear_code + 1
    int max_code = 0;       // next free entry, clear_code + 2 .. 4096
    int max_code_size = 0;  // max_code at which the width grows, .. 4096
    int firstcode = 0;      // first index of the last string
    int oldcode = 0;        // previous code, as read
    bool walk_only = false;  // a code past max_code since the last clear
    // The entries made before the first code past the rules since the last
    // clear: their heads and lengths hold, and their strings never change.
    int sound_below = 0;

    // The entries, in tables of their own, so that what every code reads and
    // makes (52 KiB) stays in the first-level cache, apart from where a
    // longer string was written; together in one object, so that the common
    // path reaches them all from one address.
    struct code_table {
        // A string's first HEAD indexes, in the order they are written, 0
        // past its end; the clear and end codes' are 0.
        std::uint64_t heads[MAX_TABLE];
        std::uint16_t lengths[MAX_TABLE];  // 1 .. 4094 indexes; 0 for the clear and end codes
        // The string before and the last index, for a string longer than
        // its head and for an entry made past the rules; a shorter string is
        // read from its head, so the common path leaves these two alone.
        std::uint16_t prefix[MAX_TABLE];  // 0 .. 4095; 0 for an entry not made
        unsigned char suffix[MAX_TABLE];  // the string's last index; a root's own
    };
    code_table table;
    // Where a string was last written, and the window it was written in:
    // still held while that is in reach of the current window.
    struct string_place {
        const unsigned char *where;
        std::uint32_t held;
    };
    string_place places[MAX_TABLE];
    // Counts the output's windows (see decode); a clear code moves it past
    // the reach, as its entries are gone. 0 in held is never in reach.
    std::uint32_t epoch = 2;
    std::uint32_t reach_ = 1;                     // windows before the current one in reach
    const unsigned char *window_next = nullptr;  // where the window goes on

    // The string before, for the entry the next code makes of it.
    const unsigned char *last_at = nullptr;  // null when not in the window
    std::size_t last_length = 0;

    // A string that ran past the end of a call's output, or was walked down
    // its chain, in order: its indexes from sp to stack_len are still to
    // hand out (0 .. STACK_SIZE).
    unsigned char stack[STACK_SIZE];
    std::size_t sp = 0;
    std::size_t stack_len = 0;
};
