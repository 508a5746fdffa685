// The LZW decoder: the bit reader over the source's sub-blocks, the code
// table, and the strings it stands for.
//
// Each table entry knows its string's length and its first HEAD indexes,
// so that a short string, nearly every one of a noisy sheet, is one store
// of a word held in the table; a longer one knows where it was last
// written, when that is still in the caller's hands (see decode), and
// costs a copy of an earlier run of the output, a 16-byte move or a few,
// not a walk down its prefix chain. The walk
// stays for a string no longer held, and for data past the rules: a code
// beyond the next free entry makes entries whose prefixes point forward,
// so their strings change as those entries are made, and until the next
// clear code every string is walked as the table says at the time. A walk
// ends at the first entry that its head holds whole, made before any such
// code, so only the longer entries keep their prefix and last index.
#include "lzw.h"

#include <cstdint>
#include <cstring>

namespace {

// --- format facts and limits ----------------------------------------------

constexpr int MAX_CODE_SIZE_BYTE = 8;         // wider roots have no colour
constexpr std::size_t WIDE = 16;  // bytes a string copy moves at a time
static_assert(LZW_SLACK >= WIDE, "a wide copy reads at most WIDE - 1 bytes past a string");
// Indexes of a string kept in its entry: a string this long or shorter is
// stored from there rather than copied from the output, which a copy would
// read while the stores of the codes just before are still on their way.
constexpr std::size_t HEAD = sizeof(std::uint64_t);
static_assert(WIDE >= HEAD, "a string stored from its head fits where a wide copy does");

// Index `k` (0 .. HEAD - 1) of a head, as the head sits in memory.
constexpr int head_shift(std::size_t k)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<int>(8 * (HEAD - 1 - k));
#else
    return static_cast<int>(8 * k);
#endif
}
inline unsigned int head_first(std::uint64_t head)
{
    return static_cast<unsigned int>(head >> head_shift(0)) & 0xff;
}
// The head of the string one index longer: `index` after `length` indexes.
inline std::uint64_t head_after(std::uint64_t head, std::size_t length, unsigned int index)
{
    return length < HEAD ? head | static_cast<std::uint64_t>(index) << head_shift(length) : head;
}

}  // namespace

// --- bit reader -----------------------------------------------------------

// Moves the last two data bytes to the front and reads the next sub-block
// behind them.
#if defined(__GNUC__)
__attribute__((noinline))  // once a sub-block: kept out of get_code's way
#endif
void lzw_decoder::fill_bit_buffer()
{
    bit_buf[0] = bit_buf[last_byte - 2];
    bit_buf[1] = bit_buf[last_byte - 1];
    int count = source.block(source.user, &bit_buf[CARRIED_BYTES]);
    if (count <= 0) {
        done = true;  // the terminator, or a read failure the source dealt with
        count = 0;
    }
    last_byte = CARRIED_BYTES + count;
    curbit = curbit - lastbit + 8 * CARRIED_BYTES;
    lastbit = last_byte * 8;
}

// The bits from byte `at` on, least significant first: a code of at most
// 12 bits starting anywhere in a byte lies within three bytes, and the
// buffer has room past its data for the bytes beyond (a fourth, when the
// load takes four, is masked off with the code).
inline unsigned int lzw_decoder::code_bits(int at) const
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    unsigned int bits;
    std::memcpy(&bits, bit_buf + at, sizeof bits);
    return bits;
#else
    return static_cast<unsigned int>(bit_buf[at]) | static_cast<unsigned int>(bit_buf[at + 1]) << 8 |
           static_cast<unsigned int>(bit_buf[at + 2]) << 16;
#endif
}

// A code that would reach the end of the buffered bits (ending on the last
// bit counts too) refills first. Short sub-blocks may hold fewer bits than
// a code needs: refill until the code is whole or the data has ended, so
// that every legal sub-block layout decodes the same. -1 when the
// sub-blocks end short of a whole code.
inline int lzw_decoder::get_code(int size)
{
    if (curbit + size >= lastbit) {
        if (done)
            return -1;
        do
            fill_bit_buffer();
        while (!done && curbit + size > lastbit);
        // The bits beyond the data are stale buffer bytes, no part of any code.
        if (curbit + size > lastbit)
            return -1;
    }
    const unsigned int bits = code_bits(curbit >> 3);
    const int shift = curbit & 7;
    curbit += size;
    return static_cast<int>((bits >> shift) & ((1u << size) - 1));
}

// --- the table ------------------------------------------------------------

void lzw_decoder::reset_table()
{
    std::memset(table.prefix, 0, sizeof table.prefix);
    std::memset(table.suffix, 0, sizeof table.suffix);
    for (int i = 0; i < clear_code; i++) {
        table.suffix[i] = static_cast<unsigned char>(i);
        table.heads[i] = head_after(0, 0, static_cast<unsigned int>(i));
        table.lengths[i] = 1;
        places[i] = {nullptr, 0};
    }
    table.heads[clear_code] = table.heads[end_code] = 0;
    table.lengths[clear_code] = table.lengths[end_code] = 0;
    places[clear_code] = places[end_code] = {nullptr, 0};
    code_size = set_code_size + 1;
    // The width grows only as an entry is made, never at the first code: at
    // minimum code size 1 the second code is read at 2 bits though entry 4
    // would need 3, as giftopnm reads such data (giflib reads it at 3).
    max_code_size = 2 * clear_code;
    max_code = clear_code + 2;
    walk_only = false;
    epoch += reach_ + 1;  // the entries before are gone, and with them where they were
    last_at = nullptr;
}

void lzw_decoder::end_of_data()
{
    source.end(source.user);
    data_ended = true;
}

// The entry that the code just read implies: the previous string and the
// first index of this one.
void lzw_decoder::add_entry(int first_index)
{
    if (max_code >= MAX_TABLE)
        return;
    table.prefix[max_code] = static_cast<std::uint16_t>(oldcode);
    table.suffix[max_code] = static_cast<unsigned char>(first_index);
    if (!walk_only) {
        table.heads[max_code] = head_after(table.heads[oldcode], table.lengths[oldcode], static_cast<unsigned int>(first_index));
        table.lengths[max_code] = static_cast<std::uint16_t>(table.lengths[oldcode] + 1);
        places[max_code] = {nullptr, 0};
    }
    max_code++;
    if (max_code >= max_code_size && max_code_size < MAX_TABLE) {
        max_code_size *= 2;
        code_size++;
    }
}

// The code's string backwards from `end`, walked down the table as the old
// decoders did: the string reads forwards from the pointer returned.
unsigned char *lzw_decoder::walk(int code, unsigned char *begin, unsigned char *end)
{
    unsigned char *p = end;
    if (code >= max_code) {
        // Not made yet: the previous string plus its own first index.
        *--p = static_cast<unsigned char>(firstcode);
        code = oldcode;
    }
    // A chain longer than the buffer can hold loops, as surely as one
    // whose prefix is itself.
    while (code >= clear_code) {
        if (code > end_code && code < sound_below && table.lengths[code] <= HEAD) {
            // Its head, at once: the steps down its chain would have found
            // the buffer full where the last of them would.
            const std::size_t n = table.lengths[code];
            if (p - (n - 2) <= begin + 1)
                return nullptr;
            p -= n;
            std::memcpy(p, &table.heads[code], n);
            firstcode = static_cast<int>(head_first(table.heads[code]));
            return p;
        }
        const int before = table.prefix[code];
        if (p <= begin + 1 || before == code)
            return nullptr;
        *--p = table.suffix[code];
        code = before;
    }
    firstcode = table.suffix[code];
    *--p = static_cast<unsigned char>(firstcode);
    return p;
}

// Writes the string of `code`, an entry made by the rules, to end at
// `end`: down its chain to the first entry short enough for its head.
void lzw_decoder::write_back(int code, unsigned char *end)
{
    unsigned char *p = end;
    for (; table.lengths[code] > HEAD; code = table.prefix[code])
        *--p = table.suffix[code];
    const std::size_t n = table.lengths[code];
    std::memcpy(p - n, &table.heads[code], n);
}

// Copies `n` bytes from `from`, written earlier, to `to`, with `room`
// bytes writable at `to`: a wide copy may move up to WIDE - 1 bytes past
// the string, which only later strings overwrite. In the window `from` +
// n <= `to`, so what it reads past the string is still the window's; a
// string kept back (room 0) is copied exactly.
inline void wide_copy(unsigned char *to, const unsigned char *from, std::size_t n);
inline void copy_run(unsigned char *to, const unsigned char *from, std::size_t n, std::size_t room)
{
    if (room < n + WIDE) {
        std::memmove(to, from, n);
        return;
    }
    wide_copy(to, from, n);
}

// copy_run where the room is known to hold the wide moves: no call, which
// would send fast_codes' state from its registers to the stack.
inline void wide_copy(unsigned char *to, const unsigned char *from, std::size_t n)
{
    // Through a local: `from` may reach into bytes this copy has just
    // written, past the string's own end. Most strings take one move.
    unsigned char head[WIDE];
    std::memcpy(head, from, WIDE);
    std::memcpy(to, head, WIDE);
    for (std::size_t i = WIDE; i < n; i += WIDE) {
        unsigned char chunk[WIDE];
        std::memcpy(chunk, from + i, WIDE);
        std::memcpy(to + i, chunk, WIDE);
    }
}

// Writes the string of `code` (a table code, neither clear nor end, after
// the first) at `to`, `room` bytes writable there, and makes its entry;
// its length, which must fit `room` when the string is in the window.
std::size_t lzw_decoder::expand(int code, unsigned char *to, std::size_t room, bool in_window)
{
    const std::size_t wide_room = in_window ? room : 0;
    std::size_t n;
    if (code < clear_code) {
        n = 1;
        *to = static_cast<unsigned char>(code);
    } else if (code < max_code) {
        n = table.lengths[code];
        if (in_reach(code)) {
            copy_run(to, places[code].where, n, wide_room);
        } else {
            write_back(code, to + n);
        }
        if (in_window)
            places[code] = {to, epoch};
    } else {
        // The code the next entry will be: the string before, and its
        // first index again.
        n = static_cast<std::size_t>(table.lengths[oldcode]) + 1;
        if (last_at) {
            copy_run(to, last_at, n - 1, wide_room);
        } else {
            write_back(oldcode, to + n - 1);
        }
        to[n - 1] = to[0];
    }
    const int made = max_code;
    add_entry(to[0]);
    if (made < MAX_TABLE && last_at && in_window) {
        places[made] = {last_at, epoch};
    }
    firstcode = to[0];
    oldcode = code;
    last_at = in_window ? to : nullptr;
    last_length = n;
    return n;
}

// The first code after the start or a clear code, skipping further clear
// codes. It must be a root: a code past the end code stands for no string
// yet, and ends the data like the end code. -1 or -2 as next_code.
int lzw_decoder::take_first_code()
{
    int code;
    do
        code = get_code(code_size);
    while (code == clear_code);
    if (code < 0)
        return code;
    if (code >= end_code) {
        end_of_data();
        return -2;
    }
    firstcode = oldcode = code;
    return code;
}

// The next code to expand; *root when it is the first after the start or a
// clear, which makes no entry. -1: the sub-blocks ran out; -2: the end.
int lzw_decoder::next_code(bool *root)
{
    *root = false;
    if (data_ended)
        return -2;
    if (fresh) {
        fresh = false;
        *root = true;
        return take_first_code();
    }
    const int code = get_code(code_size);
    if (code >= 0 && code == clear_code) {
        reset_table();
        *root = true;
        return take_first_code();
    }
    if (code == end_code) {
        end_of_data();
        return -2;
    }
    return code;
}

// One code the general way, its string written at `out` (`room` > 0
// bytes) as far as it fits, the rest kept back: for the first code after
// a start or a clear, a clear or end code, data past the rules, a string
// no longer held, one too long for what is left of `out`, or the refill
// of the bit buffer. The bytes written; 0 once the data has stopped.
std::size_t lzw_decoder::slow_code(unsigned char *out, std::size_t room)
{
    bool root;
    const int code = next_code(&root);
    if (code < 0) {
        stopped_ = code == -2 ? lzw_stop::end : lzw_stop::ran_out;
        return 0;
    }
    if (root) {
        *out = static_cast<unsigned char>(code);
        last_at = out;
        last_length = 1;
        return 1;
    }
    if (walk_only || code > max_code) {
        if (!walk_only)
            sound_below = max_code;
        walk_only = true;
        last_at = nullptr;
        unsigned char *p = walk(code, stack, stack + STACK_SIZE);
        if (!p) {
            looped = true;
            stopped_ = lzw_stop::circular;
            return 0;
        }
        add_entry(firstcode);
        oldcode = code;
        stack_len = static_cast<std::size_t>(stack + STACK_SIZE - p);
        std::memmove(stack, p, stack_len);
    } else {
        const std::size_t need =
            code < clear_code ? 1 : code < max_code ? table.lengths[code] : table.lengths[oldcode] + 1u;
        if (need <= room)
            return expand(code, out, room, true);
        stack_len = expand(code, stack, sizeof stack, false);
    }
    const std::size_t k = stack_len < room ? stack_len : room;
    std::memcpy(out, stack, k);
    sp = k;
    return k;
}

// A string longer than its head, for fast_codes: copied from where it was
// last written, or (`again`, the code the next entry will be) from the
// string before, the `prev_len` indexes just before `o`. False, with
// nothing written, when `room` does not hold it or it is no longer held.
inline bool lzw_decoder::long_string(std::size_t code, bool again, unsigned char *o, std::size_t n,
                                     std::size_t room, std::size_t prev_len)
{
    if (room < n + WIDE)
        return false;
    if (again) {
        wide_copy(o, o - prev_len, prev_len);
        o[prev_len] = *o;
        return true;
    }
    string_place &e = places[code];
    if (epoch - e.held > reach_)
        return false;  // rebuilt from the table instead
    wide_copy(o, e.where, n);
    e = {o, epoch};
    return true;
}

// The entry of a string longer than its head, made by fast_codes: its
// head is the string before's, and it was written where that string was.
inline void lzw_decoder::long_entry(std::size_t made, int prefix, unsigned int last, std::uint64_t head,
                                    const unsigned char *where, std::uint32_t now)
{
    table.prefix[made] = static_cast<std::uint16_t>(prefix);
    table.suffix[made] = static_cast<unsigned char>(last);
    table.heads[made] = head;
#if defined(__GNUC__)
    // Hides the entry's number from the compiler, which would otherwise
    // step a pointer into `places` on every code, long or short.
    __asm__("" : "+r"(made));
#endif
    places[made] = {where, now};
}

// The sub-block's bytes from `at` on, least significant first, as one
// word: the buffer has room for a whole word past its data, whose stale
// bytes the reader never counts as bits.
inline std::uint64_t lzw_decoder::word_at(int at) const
{
    std::uint64_t bits;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(&bits, bit_buf + at, sizeof bits);
#else
    bits = 0;
    for (int k = 7; k >= 0; k--)
        bits = bits << 8 | bit_buf[at + k];
#endif
    return bits;
}

// The codes that need nothing but the table, until one needs more (see
// slow_code) or `end` is near: the bytes written from `out`. The state is
// kept in locals, which stores through the output could otherwise alias,
// and as few of them as can be, so that they stay in registers.
std::size_t lzw_decoder::fast_codes(unsigned char *const out, unsigned char *const end)
{
    // The string before must be in the window, just before `out`, for the
    // entry this code makes: after the first code of a window, it is.
    if (fresh || data_ended || walk_only || !last_at || last_at + last_length != out)
        return 0;
    unsigned char *o = out;
    // The bits come through a word that holds 56 or more of them after
    // each refill, a few codes' worth, from the buffered sub-block only: a
    // code that would reach its last bit is left to get_code, which reads
    // the next sub-block first.
    const int end_byte = lastbit >> 3;
    int byte = curbit >> 3;  // the next byte to load into the word
    std::uint64_t word = 0;
    int held = 0;  // bits of the word still to take, all of them data
    if (byte < end_byte) {
        word = word_at(byte) >> (curbit & 7);
        const int bytes = end_byte - byte < 7 ? end_byte - byte : 7;
        byte += bytes;
        held = 8 * bytes - (curbit & 7);
    }
    int size = code_size;
    std::size_t mask = (std::size_t{1} << size) - 1;  // the width grows as the table reaches mask + 1
    std::size_t next = static_cast<std::size_t>(max_code);
    int prev = oldcode;
    std::size_t prev_len = last_length;  // the string before ends at o
    std::uint64_t prev_head = table.heads[oldcode];
    const std::uint32_t now = epoch;
    // Room for a wide copy or a head's store is checked once a code, as
    // one comparison with the last place a code may start at; a longer
    // string checks for itself. Without room for one, nothing changes.
    if (end - out < static_cast<std::ptrdiff_t>(WIDE))
        return 0;
    unsigned char *const last_start = end - WIDE;
    for (;;) {
        if (held <= MAX_LWZ_BITS) {
            // Whole bytes above what the word holds, as far as the data
            // goes; its bits above `held` are the bytes that follow, which
            // the next refill loads again at the same place.
            word |= word_at(byte) << held;
            int bytes = (63 - held) >> 3;
            if (bytes > end_byte - byte)
                bytes = end_byte - byte;
            byte += bytes;
            held += 8 * bytes;
            if (held <= size)
                break;  // the code would reach the sub-block's last bit
        }
        if (o > last_start)
            break;
        const std::size_t code = static_cast<std::size_t>(word & mask);
        std::size_t n;
        std::uint64_t h;
        if (code < next) {
            n = table.lengths[code];  // 0 for the clear or end code, which go below
            h = table.heads[code];
        } else if (code == next) {
            // The string before and its own first index again.
            n = prev_len + 1;
            h = head_after(prev_head, prev_len, head_first(prev_head));
        } else {
            break;  // past the rules
        }
        const unsigned int first = head_first(h);
        // 1 .. HEAD in one test: a length of 0 wraps past it.
        if (n - 1 < HEAD) {
            std::memcpy(o, &h, HEAD);
        } else if (n == 0) {
            break;  // the clear or end code
        } else if (!long_string(code, code == next, o, n, static_cast<std::size_t>(end - o), prev_len)) {
            break;
        }
        word >>= size;
        held -= size;
        if (next < MAX_TABLE) {
            table.lengths[next] = static_cast<std::uint16_t>(prev_len + 1);
            // A string that its head holds is stored from there, never
            // copied: where it was matters only to a longer one. What the
            // entry held before is out of reach since the clear that
            // emptied it, so the slow path walks such a string instead.
            if (prev_len < HEAD)
                table.heads[next] = prev_head | static_cast<std::uint64_t>(first) << head_shift(prev_len);
            else
                long_entry(next, prev, first, prev_head, o - prev_len, now);
            if (++next > mask && next < MAX_TABLE) {
                size++;
                mask = mask << 1 | 1;
            }
        }
        prev = static_cast<int>(code);
        prev_len = n;
        prev_head = h;
        o += n;
    }
    curbit = 8 * byte - held;
    code_size = size;
    max_code = static_cast<int>(next);
    max_code_size = static_cast<int>(mask + 1);
    oldcode = prev;
    last_at = o - prev_len;
    last_length = prev_len;
    firstcode = *last_at;
    return static_cast<std::size_t>(o - out);
}

bool lzw_decoder::start(int min_code_size, lzw_source src)
{
    if (min_code_size > MAX_CODE_SIZE_BYTE)
        return false;
    if (!cleared) {
        std::memset(&table, 0, sizeof table);
        std::memset(places, 0, sizeof places);
        std::memset(stack, 0, sizeof stack);
        cleared = true;
    }
    source = src;
    reach_ = 1;
    set_code_size = min_code_size;
    clear_code = 1 << set_code_size;
    end_code = clear_code + 1;
    curbit = lastbit = 0;
    done = false;
    last_byte = CARRIED_BYTES;
    fresh = true;
    data_ended = false;
    looped = false;
    stopped_ = lzw_stop::none;
    sp = stack_len = 0;
    window_next = nullptr;
    reset_table();
    return true;
}

std::size_t lzw_decoder::decode(unsigned char *out, std::size_t len)
{
    static_assert(BIT_BUFFER >= CARRIED_BYTES + MAX_SUB_BLOCK + 3,
                  "a sub-block fits the bit buffer, with three bytes to spare for a code's reach");
    static_assert(BIT_BUFFER >= CARRIED_BYTES + MAX_SUB_BLOCK + static_cast<int>(sizeof(std::uint64_t)),
                  "a word loads from anywhere in the data");
    if (looped) {
        stopped_ = lzw_stop::circular;  // the table is past repair until the next start
        return 0;
    }
    if (out != window_next) {
        epoch++;
        last_at = nullptr;
    }
    std::size_t n = 0;
    if (sp < stack_len) {
        const std::size_t k = stack_len - sp < len ? stack_len - sp : len;
        std::memcpy(out, stack + sp, k);
        sp += k;
        n = k;
    }
    stopped_ = lzw_stop::none;
    while (n < len) {
        n += fast_codes(out + n, out + len);
        if (n < len) {
            const std::size_t k = slow_code(out + n, len - n);
            if (k == 0)
                break;
            n += k;
        }
    }
    if (sp >= stack_len)
        sp = stack_len = 0;
    window_next = out + n;
    return n;
}

void lzw_decoder::reach(unsigned int windows)
{
    reach_ = windows;
    epoch += windows + 1;  // nothing before is in reach
}
