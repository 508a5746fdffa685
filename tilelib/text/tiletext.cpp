// Tile text files.
//
// The file as written, every line ending in a bare line feed:
//
//   A = (0, 0, 0)            one colour line per main colormap entry,
//   B = (255, 255, 0)        entry i with key character number i
//   # tile 0 (giant ant)     per tile: a header with position and name,
//   {                        "{", sixteen rows of two spaces and sixteen
//     AAAAAAABBAAAAAAA       key characters, "}"
//     ...
//   }
//
// Key characters are A-Z, a-z, 0-9, numbered 0 .. 61 in that order. The
// reader is more lenient: whitespace may stand between the tokens of a
// colour line (not before a comma or the ")"), and between the tokens of a
// header; the 256 key characters of a block may be laid out in any way.
// Reading is a sequence of scans, each a fixed list of steps that stops at
// the first step that fails, leaving consumed what it consumed.
#include "tiletext.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define TILETEXT_WIDE_KEYS 1
#endif

#include "colourindex.h"
#include "messages.h"
#include "outfile.h"
#include "printable.h"
#include "streambuf.h"
#include "tilemap.h"

namespace {

constexpr int MAX_NAME_LENGTH = 255;  // characters kept of a header's name
constexpr int NUM_CHARS = 256;        // character codes

constexpr int MAX_COMPONENT = 255;   // colour components are bytes

// Some editors save a UTF-8 byte-order mark at the start of a text file.
constexpr unsigned char BYTE_ORDER_MARK[] = {0xef, 0xbb, 0xbf};

// '?' is no key character: a pixel written with it is reported when the
// file is read back, never silently given some other colour.
constexpr char MISSING_COLOR_CHAR = '?';

constexpr const char *text_sets[] = {"monsters.txt", "objects.txt", "other.txt"};

constexpr int MAX_NAME_WARNINGS = 10;  // names unlike the catalogue's told of, a file read

// The open file is read through a buffer of this size rather than a
// stream call per character: the scans take one character at a time and
// put back at most the one they just took.
constexpr size_t INPUT_BUFFER = STREAM_BUFFER;

// The reader's colour of each key character, made with the colour lines,
// and in its fourth byte KEY_UNBOUND for a character that they do not
// bind: a block in the written layout is taken through these in one pass.
constexpr unsigned char KEY_UNBOUND = 1;

// How the scan for a tile header ended.
enum class header_scan {
    found,       // the number was obtained (the name may be missing)
    end,         // nothing is left in the file: the tiles have ended
    unexpected,  // something that is no tile header
    unclosed,    // the number and a name whose ")" is not on its line
};

// One file being read, its colour lines, and the main palette they are
// merged into. The scans are its members; the file's messages go to the
// owner's diagnostics as they are met.
struct reader {
    reader(diagnostics &to, palette &main_palette) : messages(to), main(main_palette) {}

    diagnostics &messages;
    palette lines;  // the colour lines of the file read last
    palette &main;

    FILE *tile_file = nullptr;  // the file open for reading, or null
    int tile_set = TILESET_NONE;  // 0 none, 1 monsters, 2 objects, 3 other
    int tile_set_indx = 0;        // position of the next tile block, from 0
    bool names_checked = true;    // header names compared with the catalogue
    short color_index[NUM_CHARS];  // entry of `lines` of each key, or -1
    // The key character of each colour line read, entry i of `lines`.
    char line_keys[MAXCOLORMAPSIZE];
    int num_colors = 0;  // entries read
    const char *tile_file_name = nullptr;  // for messages about the open file, as they show it
    std::string tile_file_shown_name;      // what tile_file_name points to
    int problems = 0;             // problems met in the open file (see text_file_problems)
    int name_warnings = 0;        // names unlike the catalogue's in the open file
    int first_problem_tile = -1;  // where the first was met, or -1
    // The header of the tile block read last, for callers that show names:
    // its name as written (at most MAX_NAME_LENGTH characters, "" when it has
    // none) and the number it gives, which need not be its position.
    char last_name[MAX_NAME_LENGTH + 1] = "";
    int last_number = -1;

    unsigned char input[INPUT_BUFFER];
    size_t input_pos = 0;  // next character, 0 .. input_len
    size_t input_len = 0;  // characters in the buffer
    long buffer_start = 0; // characters of the file before those in the buffer
    long text_from = 0;    // where text that no scan could take as a whole began
    unsigned char key_colour[NUM_CHARS][4];

    int open(const char *filename);
    int close();
    void init_colormap();
    void merge_colormap();
    // The colour lines read into the main palette: made from them when it
    // is empty, else merged in.
    void add_to_main();
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void say(const char *format, ...);
    void vsay(const char *format, va_list args);
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    void problem(int position, const char *format, ...);
    int refill(FILE *f);
    inline int next_char(FILE *f);
    void put_back() { input_pos--; }
    long consumed() const { return buffer_start + static_cast<long>(input_pos); }
    void scan_skip(FILE *f);
    bool scan_expect(FILE *f, int want);
    bool scan_number(FILE *f, int *value, bool *exact = nullptr);
    bool scan_key_run(FILE *f, int *first);
    void scan_name(FILE *f, char (&name)[MAX_NAME_LENGTH + 1], int *run);
    inline int scan_one_character(FILE *f);
    bool scan_colour_line(FILE *f, int *key, int rgb[3], bool *in_range);
    bool read_text_colormap(FILE *f);
    header_scan scan_tile_header(FILE *f, int *number, char (&name)[MAX_NAME_LENGTH + 1]);
    void check_name(int number, const char *name);
    void unbound_key(int position, int c);
    void gather(FILE *f, size_t want);
    bool take_written_keys(const unsigned char *body, tile_pixels &tile);
    bool take_written_keys(const unsigned char *body, tile_indexes &tile);
    template <typename tile_type>
    bool read_written_block(FILE *f, tile_type &tile);
    void set_pixel(pixel &px, int entry);
    void set_pixel(unsigned char &px, int entry) { px = static_cast<unsigned char>(entry); }
    template <typename tile_type>
    bool read_txttile(FILE *f, tile_type &tile);
};

// The writer's colour lookup: for each colour of the palette written, the key
// of its first entry, by the colour as a pixel word (see pixel_word). Filled
// when the colour lines are written; a pixel then costs a probe or two
// instead of a walk over up to 62 entries.
constexpr unsigned int COLOUR_BITS = 8;  // 256 slots, over four a colour line
static_assert((1 << COLOUR_BITS) >= 4 * MAX_KEYS, "the colour lookup has room to spare");

// The writer's keys of colour indexes (text_index_keys).
constexpr int KEY_RUN = 16;  // keys of a run, the indexes a byte shuffle looks up at once
struct index_key_table {
    // MISSING_COLOR_CHAR for a colour without a colour line. Aligned so
    // that each run of KEY_RUN loads as one vector (wide_index_keys).
    alignas(KEY_RUN) char keys[MAXCOLORMAPSIZE];
    bool missing;  // any key is MISSING_COLOR_CHAR
    // The runs from the first that hold every key of a colour: an index
    // past them is a missing colour. 1 .. MAXCOLORMAPSIZE / KEY_RUN.
    int runs;
};

// One file being written, and the palette whose entries are its colour
// lines; its messages go to the owner's diagnostics.
struct writer {
    explicit writer(diagnostics &to) : messages(to) {}

    diagnostics &messages;
    FILE *tile_file = nullptr;      // the file open for writing, or null
    int tile_set = TILESET_NONE;    // 0 none, 1 monsters, 2 objects, 3 other
    int tile_set_indx = 0;          // position of the next tile block, from 0
    palette *colours = nullptr;     // the palette written, while the file is open
    char charcolors[MAXCOLORMAPSIZE];  // key character of each entry written
    // Keys the next file opened gives its colour lines instead of the key
    // order (text_line_keys), or null; and the name the next block written
    // takes instead of the catalogue's (text_next_tile_name), or null.
    const char *keys_wanted = nullptr;
    const char *name_wanted = nullptr;
    // Bytes of the colour lines written: the blocks start there.
    long colour_lines_length = 0;
    int num_colors = 0;           // entries written
    int problems = 0;             // problems met in the file written (see text_file_problems)
    int first_problem_tile = -1;  // where the first was met, or -1
    colour_index colour_lookup{COLOUR_BITS};
    index_key_table index_keys = {{}, false, 1};

    int open(const char *filename, palette &table);
    int close();
    bool write_text_colormap(FILE *f);
    char colour_key(unsigned int rgb) const;
    char pixel_character(unsigned int rgb);
    char *begin_block(FILE *f, char *block, int *length, bool template_body = true);
    void write_txttile(FILE *f, const tile_pixels &tile);
    void write_txttile(FILE *f, const tile_indexes &tile);
    bool narrow_index_keys(const tile_indexes &tile, char *row) const;
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    void problem(int position, const char *format, ...);
};

// Keeps the first three bytes, in memory order, of a 32-bit load.
const unsigned int pixel_bytes = [] {
    unsigned int mask = 0;
    std::memset(&mask, 0xff, 3);
    return mask;
}();

// Keeps the fourth byte, in memory order, of a 32-bit load, set to KEY_UNBOUND.
const unsigned int unbound_flag = [] {
    unsigned char bytes[4] = {0, 0, 0, KEY_UNBOUND};
    unsigned int flag;
    std::memcpy(&flag, bytes, sizeof flag);
    return flag;
}();

// A pixel's three bytes as one number: a 32-bit load, its fourth byte
// masked off. `bytes` must have a fourth byte to read.
unsigned int pixel_word(const unsigned char *bytes, unsigned int mask)
{
    unsigned int word;
    std::memcpy(&word, bytes, sizeof word);
    return word & mask;
}

char key_character(int i)
{
    if (i < 26)
        return static_cast<char>('A' + i);
    if (i < 52)
        return static_cast<char>('a' + i - 26);
    return static_cast<char>('0' + i - 52);
}

bool is_key_character(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Space, tab, line feed, vertical tab, form feed, carriage return: so a
// file with CR LF line ends reads like one with bare line feeds.
bool is_blank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// --- scanning steps -------------------------------------------------------

// Refills the buffer and gives its first character; once a buffer, so
// kept out of the way of the scans' inner loops.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int reader::refill(FILE *f)
{
    buffer_start += static_cast<long>(input_len);
    input_len = std::fread(input, 1, sizeof input, f);
    input_pos = 0;
    if (input_len == 0)
        return EOF;  // the end, or a read error that the close reports
    return input[input_pos++];
}

inline int reader::next_char(FILE *f)
{
    if (input_pos == input_len)
        return refill(f);
    return input[input_pos++];
}

// Counts a problem met at tile `position` in `problems`, the first one's
// place in `first`; true while its message is still to be told.
bool count_problem(int &problems, int &first, int position)
{
    if (problems++ == 0)
        first = position;
    return problems <= MAX_PROBLEM_MESSAGES;
}

// Counts a problem met at tile `position` of the file written and tells
// its message, unless the file has had MAX_PROBLEM_MESSAGES already.
void writer::problem(int position, const char *format, ...)
{
    if (!count_problem(problems, first_problem_tile, position))
        return;
    va_list args;
    va_start(args, format);
    messages.vwarnf(format, args);
    va_end(args);
}

void reader::vsay(const char *format, va_list args) { messages.vwarnf(format, args); }

void reader::say(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsay(format, args);
    va_end(args);
}

// The same as problem, for the file read.
void reader::problem(int position, const char *format, ...)
{
    if (!count_problem(problems, first_problem_tile, position))
        return;
    va_list args;
    va_start(args, format);
    vsay(format, args);
    va_end(args);
}

void reader::scan_skip(FILE *f)
{
    int c;
    while ((c = next_char(f)) != EOF && is_blank(c)) {
    }
    if (c != EOF)
        put_back();
}

bool reader::scan_expect(FILE *f, int want)
{
    int c = next_char(f);
    if (c == want)
        return true;
    if (c != EOF)
        put_back();
    return false;
}

// Skip, an optional sign, the longest run of digits. A value too large for
// 32 bits wraps; *exact, when asked for, tells whether it did not.
bool reader::scan_number(FILE *f, int *value, bool *exact)
{
    scan_skip(f);
    int c = next_char(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = next_char(f);
    }
    unsigned int magnitude = 0;
    bool any = false, fits = true;
    for (; c >= '0' && c <= '9'; c = next_char(f)) {
        fits = fits && magnitude <= (0x7fffffffu - static_cast<unsigned int>(c - '0')) / 10u;
        magnitude = magnitude * 10u + static_cast<unsigned int>(c - '0');
        any = true;
    }
    if (exact)
        *exact = fits;
    if (c != EOF)
        put_back();
    if (any) {
        unsigned int bits = negative ? 0u - magnitude : magnitude;
        std::memcpy(value, &bits, sizeof *value);
    }
    return any;
}

// The longest run of key characters; *first is its first character.
bool reader::scan_key_run(FILE *f, int *first)
{
    int c = next_char(f);
    if (c == EOF)
        return false;
    if (!is_key_character(c)) {
        put_back();
        return false;
    }
    *first = c;
    while ((c = next_char(f)) != EOF && is_key_character(c)) {
    }
    if (c != EOF)
        put_back();
    return true;
}

// The longest run of characters other than ")" within the line, of which
// the first MAX_NAME_LENGTH are kept in name; *length is the whole run's.
// A name never spans lines: one that meets the line's end (or the file's)
// before its ")" would otherwise swallow the next tile.
void reader::scan_name(FILE *f, char (&name)[MAX_NAME_LENGTH + 1], int *run)
{
    int length = 0;
    int c;
    while ((c = next_char(f)) != EOF && c != ')' && c != '\n') {
        if (length < MAX_NAME_LENGTH)
            name[length] = static_cast<char>(c);
        length++;
    }
    if (c != EOF)
        put_back();
    name[length < MAX_NAME_LENGTH ? length : MAX_NAME_LENGTH] = '\0';
    *run = length;
}

// Skip, then the next character; EOF at the end of the file.
inline int reader::scan_one_character(FILE *f)
{
    int c;
    while ((c = next_char(f)) != EOF && is_blank(c)) {
    }
    return c;
}

// --- colour lines ---------------------------------------------------------

// One colour line: keys "=" "(" red "," green "," blue ")". True when the
// key run and all three numbers were obtained; the ")" may be missing.
// *in_range tells whether all three lie within 0 to 255.
bool reader::scan_colour_line(FILE *f, int *key, int rgb[3], bool *in_range)
{
    if (!scan_key_run(f, key))
        return false;
    scan_skip(f);
    if (!scan_expect(f, '='))
        return false;
    scan_skip(f);
    bool exact[3];
    if (!scan_expect(f, '(') || !scan_number(f, &rgb[0], &exact[0]) || !scan_expect(f, ','))
        return false;
    scan_skip(f);
    if (!scan_number(f, &rgb[1], &exact[1]) || !scan_expect(f, ','))
        return false;
    scan_skip(f);
    if (!scan_number(f, &rgb[2], &exact[2]))
        return false;
    if (scan_expect(f, ')'))
        scan_skip(f);
    *in_range = true;
    for (int k = 0; k < 3; k++)
        *in_range = *in_range && exact[k] && rgb[k] >= 0 && rgb[k] <= MAX_COMPONENT;
    return true;
}

// Reads the colour lines into `lines`. False, with a message, for a 257th
// colour line: a palette has no room for it.
bool reader::read_text_colormap(FILE *f)
{
    for (short &binding : color_index)
        binding = -1;
    num_colors = 0;

    int key, rgb[3];
    bool in_range;
    // A colour line cut short is text the tiles' scan must not pass over.
    for (text_from = consumed(); scan_colour_line(f, &key, rgb, &in_range);
         text_from = consumed()) {
        if (num_colors == MAXCOLORMAPSIZE) {
            say(MSG_TOO_MANY_COLORS_IN_TEXT_FILE, tile_file_name);
            return false;
        }
        // Reduced to a byte it would paint some other colour without a word.
        if (!in_range) {
            const char k = static_cast<char>(key);
            problem(0, MSG_COLOUR_OF_TEXT_FILE_HAS_A_VALUE,
                    printable(&k, 1).c_str(), tile_file_name);
        }
        // A key bound again moves to the new entry; the old one stays.
        color_index[key] = static_cast<short>(num_colors);
        line_keys[num_colors] = static_cast<char>(key);
        lines[num_colors] = {static_cast<unsigned char>(rgb[0] & 0xff), static_cast<unsigned char>(rgb[1] & 0xff),
                             static_cast<unsigned char>(rgb[2] & 0xff)};
        num_colors++;
    }
    lines.count = num_colors;
    for (int c = 0; c < NUM_CHARS; c++) {
        const int entry = color_index[c];
        const pixel colour = entry >= 0 ? lines[entry] : pixel{0, 0, 0};
        key_colour[c][0] = colour.r;
        key_colour[c][1] = colour.g;
        key_colour[c][2] = colour.b;
        key_colour[c][3] = entry >= 0 ? 0 : KEY_UNBOUND;
    }
    return true;
}

bool writer::write_text_colormap(FILE *f)
{
    num_colors = colours->count;
    if (num_colors > MAX_KEYS) {
        messages.warnf(MSG_TOO_MANY_COLORS_INT, num_colors);
        return false;
    }
    // A line whose key a later line binds again reads as that later colour:
    // no pixel may be written with it.
    int last_of_key[NUM_CHARS];
    for (int i = 0; i < num_colors; i++) {
        charcolors[i] = keys_wanted ? keys_wanted[i] : key_character(i);
        last_of_key[static_cast<unsigned char>(charcolors[i])] = i;
    }
    keys_wanted = nullptr;
    colour_lookup.clear();
    colour_lines_length = 0;
    for (int i = 0; i < num_colors; i++) {
        const pixel &colour = (*colours)[i];
        const unsigned char bytes[4] = {colour.r, colour.g, colour.b, 0};
        const unsigned int rgb = pixel_word(bytes, pixel_bytes);
        // The first entry of a colour wins.
        if (last_of_key[static_cast<unsigned char>(charcolors[i])] == i)
            colour_lookup.add(rgb, static_cast<unsigned char>(charcolors[i]));
        const int written = std::fprintf(f, "%c = (%d, %d, %d)\n", charcolors[i], colour.r, colour.g, colour.b);
        colour_lines_length += written > 0 ? written : 0;
    }
    return true;
}

// --- tile blocks ----------------------------------------------------------

// A block as written: its header "# tile N (name)", then "{", sixteen rows
// of two blanks, sixteen keys and a line feed, "}", every line ending in a
// line feed.
constexpr int ROW = 2 + TILE_X + 1;
constexpr int BODY = 2 + TILE_Y * ROW + 2;  // the 308 bytes after the header
constexpr int BODY_KEYS = 2 + 2;           // a row's first key, from the body's start
constexpr char HEADER_START[] = "# tile ";
// The name of every tile of a file of no tile set, and of a catalogue
// position without a name (an unnamed object).
constexpr char NO_SET_NAME[] = "unknown";
constexpr char NO_CATALOGUE_NAME[] = "null";
constexpr int HEADER_START_LENGTH = sizeof HEADER_START - 1;

// The header: "#" "tile" number "(" name ")". Found once the number was
// obtained, whatever follows; name is "" when the header has none.
header_scan reader::scan_tile_header(FILE *f, int *number, char (&name)[MAX_NAME_LENGTH + 1])
{
    name[0] = '\0';
    // Anything taken, or anything left, where no header follows is text
    // that does not belong: the tiles end silently only at the file's end.
    auto failed = [&] {
        if (consumed() != text_from || next_char(f) != EOF)
            return header_scan::unexpected;
        return header_scan::end;
    };
    if (!scan_expect(f, '#'))
        return failed();
    scan_skip(f);
    for (const char *word = "tile"; *word; word++)
        if (!scan_expect(f, *word))
            return failed();
    scan_skip(f);
    if (!scan_number(f, number))
        return failed();
    scan_skip(f);
    if (scan_expect(f, '(')) {
        int length;
        scan_name(f, name, &length);
        const int stop = next_char(f);
        if (stop == ')' && length == 0)
            put_back();  // "()": the ")" fails the "{" test, as no name would
        else if (stop != ')')
            return header_scan::unclosed;
    }
    return header_scan::found;
}

// Checks a header's name against the catalogue, with a warning when it
// differs, and counts the block.
void reader::check_name(int number, const char *name)
{
    if (tile_set != TILESET_NONE && names_checked) {
        const tile_name catalogue = tilename(tile_set, tile_set_indx);
        const char *expected = catalogue.c_str();
        // One tile inserted early shifts every later name: a few warnings
        // say so, the rest are summed up at the close.
        if (expected && std::strcmp(name, expected) != 0 && ++name_warnings <= MAX_NAME_WARNINGS) {
            say(MSG_WARNING_FOR_TILE_NUMBERED_OF, tile_set_indx, number, text_sets[tile_set - 1]);
            say(MSG_FOUND_WHILE_EXPECTING, printable(name).c_str(), expected);
        }
    }
    tile_set_indx++;
}

// A key character that the file's colour lines do not bind.
#if defined(__GNUC__)
__attribute__((noinline))  // rare: kept out of the pixel loop
#endif
void reader::unbound_key(int position, int c)
{
    const char key = static_cast<char>(c);
    problem(position, MSG_COLOR_NOT_IN_COLORMAP_KEY, printable(&key, 1).c_str());
}

// Makes `want` characters, or as many as the file has left, stand in the
// buffer from the next one on, moving those left to its front. Only
// between scans: nothing is to be put back.
void reader::gather(FILE *f, size_t want)
{
    if (input_len - input_pos >= want)
        return;
    const size_t left = input_len - input_pos;
    std::memmove(input, input + input_pos, left);
    buffer_start += static_cast<long>(input_pos);
    input_pos = 0;
    input_len = left + std::fread(input + left, 1, sizeof input - left, f);
}

// Whether each row of a block, from its "{" on, has the written layout's
// two blanks before its keys and its line's end after them.
bool written_rows(const unsigned char *body)
{
    for (int y = 0; y < TILE_Y; y++) {
        const unsigned char *row = body + 2 + y * ROW;
        if (row[0] != ' ' || row[1] != ' ' || row[ROW - 1] != '\n')
            return false;
    }
    return true;
}

// The 256 keys of a block in the written layout (written_rows), from its
// "{" on, through the colour lines: false, with the tile as it was, when a
// key is not bound.
bool reader::take_written_keys(const unsigned char *body, tile_pixels &tile)
{
    // Each key's colour as a 32-bit word, its fourth byte the unbound
    // flag, laid down 3 bytes apart: the next word writes over the flag.
    unsigned char colours[sizeof(tile_pixels) + 1];
    unsigned char *out = colours;
    unsigned int flags = 0;
    for (int y = 0; y < TILE_Y; y++) {
        const unsigned char *row = body + 2 + y * ROW;
        for (int x = 0; x < TILE_X; x++, out += 3) {
            unsigned int word;
            std::memcpy(&word, key_colour[row[2 + x]], sizeof word);
            flags |= word;
            std::memcpy(out, &word, sizeof word);
        }
    }
    if ((flags & unbound_flag) != 0)
        return false;
    std::memcpy(&tile, colours, sizeof(tile_pixels));
    return true;
}

// The same as the entries of `lines` that the keys bind.
bool reader::take_written_keys(const unsigned char *body, tile_indexes &tile)
{
    tile_indexes taken;
    int entries = 0;  // negative once a key is unbound (-1)
    for (int y = 0; y < TILE_Y; y++) {
        const unsigned char *row = body + 2 + y * ROW;
        for (int x = 0; x < TILE_X; x++) {
            const int entry = color_index[row[2 + x]];
            entries |= entry;
            taken[y][x] = static_cast<unsigned char>(entry);
        }
    }
    if (entries < 0)
        return false;
    tile = taken;
    return true;
}

// A block as the writer lays it out (see begin_block), with a header's
// name of at most MAX_NAME_LENGTH characters, at most nine digits in its
// number and every key bound: read in one pass over the buffer, checking
// its fixed bytes, to the same effect as the scans. False, with nothing
// taken, for anything else, which the scans then read.
constexpr size_t MAX_FAST_HEADER = HEADER_START_LENGTH + 9 + 2 + MAX_NAME_LENGTH + 2;
template <typename tile_type>
bool reader::read_written_block(FILE *f, tile_type &tile)
{
    gather(f, MAX_FAST_HEADER + BODY);
    const unsigned char *p = input + input_pos;
    const unsigned char *const end = input + input_len;
    if (end - p < HEADER_START_LENGTH + BODY || std::memcmp(p, HEADER_START, HEADER_START_LENGTH) != 0)
        return false;
    p += HEADER_START_LENGTH;
    // Nine digits always fit an int; a tenth is left to the scans.
    int number = 0, digits = 0;
    for (; p < end && *p >= '0' && *p <= '9' && digits < 9; p++, digits++)
        number = number * 10 + (*p - '0');
    if (digits == 0 || end - p < 2 || p[0] != ' ' || p[1] != '(')
        return false;
    p += 2;
    const unsigned char *name = p;
    while (p < end && *p != ')' && *p != '\n' && p - name <= MAX_NAME_LENGTH)
        p++;
    const size_t name_length = static_cast<size_t>(p - name);
    if (name_length == 0 || name_length > MAX_NAME_LENGTH || end - p < 2 + BODY || p[0] != ')' ||
        p[1] != '\n')
        return false;
    p += 2;
    const unsigned char *body = p;
    if (body[0] != '{' || body[1] != '\n' || body[BODY - 2] != '}' || body[BODY - 1] != '\n' ||
        !written_rows(body))
        return false;
    if (!take_written_keys(body, tile))
        return false;

    std::memcpy(last_name, name, name_length);
    last_name[name_length] = '\0';
    last_number = number;
    check_name(number, last_name);
    // Up to the "}"; the blanks after it are skipped as the scans skip them.
    input_pos = static_cast<size_t>(body + BODY - 1 - input);
    scan_skip(f);
    text_from = consumed();
    return true;
}

// A pixel of the entry `entry` of `lines`: its colour, or the entry itself.
void reader::set_pixel(pixel &px, int entry) { px = lines[entry]; }

template <typename tile_type>
bool reader::read_txttile(FILE *f, tile_type &tile)
{
    if (read_written_block(f, tile))
        return true;
    int number;
    char (&name)[MAX_NAME_LENGTH + 1] = last_name;
    const int position = tile_set_indx;
    last_number = -1;
    switch (scan_tile_header(f, &number, name)) {
    case header_scan::end:
        return false;  // no more tiles
    case header_scan::unexpected:
        problem(position, MSG_UNEXPECTED_TEXT_IN_TEXT_FILE_AFTER_TILES, tile_file_name,
                position);
        return false;
    case header_scan::unclosed:
        last_number = number;
        tile_set_indx++;
        problem(position, MSG_UNCLOSED_TILE_NAME_IN_TEXT_FILE_AFTER, tile_file_name,
                position);
        return false;
    case header_scan::found:
        last_number = number;
        break;
    }

    check_name(number, name);

    int c = scan_one_character(f);
    if (c == EOF) {
        problem(position, MSG_UNEXPECTED_EOF);
        return false;
    }
    if (c != '{') {
        problem(position, MSG_DIDN_T_FIND_EXPECTED_OPEN_BRACE);
        return false;
    }

    for (auto &row : tile) {
        for (auto &px : row) {
            c = scan_one_character(f);
            if (c == EOF) {
                problem(position, MSG_UNEXPECTED_EOF);
                return false;
            }
            int entry = color_index[c];
            if (entry < 0) {
                unbound_key(position, c);
                continue;  // the pixel keeps what the buffer held
            }
            set_pixel(px, entry);
        }
    }

    c = scan_one_character(f);
    scan_skip(f);
    if (c == EOF) {
        problem(position, MSG_UNEXPECTED_EOF);
        return false;
    }
    if (c != '}') {
        problem(position, MSG_DIDN_T_FIND_EXPECTED_CLOSE_BRACE);
        return false;
    }
    text_from = consumed();
    return true;
}

// The key that the colour lines written give a pixel word, or
// MISSING_COLOR_CHAR when none does.
char writer::colour_key(unsigned int rgb) const
{
    const int key = colour_lookup.find(rgb);
    return key == colour_index::NONE ? MISSING_COLOR_CHAR : static_cast<char>(key);
}

// The key of a pixel word, or MISSING_COLOR_CHAR, a problem of the file.
char writer::pixel_character(unsigned int rgb)
{
    const char key = colour_key(rgb);
    if (key == MISSING_COLOR_CHAR)
        problem(tile_set_indx - 1, MSG_COLOR_NOT_IN_COLORMAP);
    return key;
}

// The rows' fixed bytes of a block as written (see ROW) are laid out
// once; a block copies them and fills in its keys.

const struct block_template {
    char body[BODY];
    block_template() : body()
    {
        char *out = body;
        *out++ = '{';
        *out++ = '\n';
        for (int y = 0; y < TILE_Y; y++) {
            *out++ = ' ';
            *out++ = ' ';
            for (int x = 0; x < TILE_X; x++)
                *out++ = '?';
            *out++ = '\n';
        }
        *out++ = '}';
        *out = '\n';
    }
} block_template;

// "00" to "99": a header's number is written two digits a division.
const struct digit_pairs {
    char pairs[200];
    digit_pairs() : pairs()
    {
        for (int i = 0; i < 100; i++) {
            pairs[2 * i] = static_cast<char>('0' + i / 10);
            pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} digit_pairs;

// Lays out the header of the next block in `block`, which holds MAX_BLOCK
// bytes, and the template's body behind it unless the caller writes the
// body's fixed bytes itself; the first key's place. A name longer than the
// block has room for, which the catalogue has none of, goes to `f` at once.
constexpr int MAX_NUMBER_DIGITS = 10;  // an int's
constexpr int MAX_BLOCK = HEADER_START_LENGTH + MAX_NUMBER_DIGITS + 2 + MAX_NAME_LENGTH + 2 + BODY;
char *writer::begin_block(FILE *f, char *block, int *length, bool template_body)
{
    char *out = block;
    std::memcpy(out, HEADER_START, HEADER_START_LENGTH);
    out += HEADER_START_LENGTH;
    // Written backwards from the end of a place of the widest number's size.
    char digits[MAX_NUMBER_DIGITS];
    char *first = digits + MAX_NUMBER_DIGITS;
    unsigned int number = static_cast<unsigned int>(tile_set_indx);
    while (number >= 100) {
        first -= 2;
        std::memcpy(first, digit_pairs.pairs + 2 * (number % 100), 2);
        number /= 100;
    }
    if (number >= 10) {
        first -= 2;
        std::memcpy(first, digit_pairs.pairs + 2 * number, 2);
    } else {
        *--first = static_cast<char>('0' + number);
    }
    const std::size_t digit_count = static_cast<std::size_t>(digits + MAX_NUMBER_DIGITS - first);
    std::memcpy(out, first, digit_count);
    out += digit_count;
    const char *name = NO_SET_NAME;
    tile_name catalogue;
    if (name_wanted) {
        name = name_wanted;
        name_wanted = nullptr;
    } else if (tile_set != TILESET_NONE) {
        catalogue = tilename(tile_set, tile_set_indx);
        name = catalogue.c_str();
        if (!name)
            name = NO_CATALOGUE_NAME;
    }
    const std::size_t name_length = std::strlen(name);
    // A tile read without a name is written without one: "()" would read
    // as a header whose block fails its "{".
    if (name_length > 0) {
        *out++ = ' ';
        *out++ = '(';
    }
    if (name_length > MAX_NAME_LENGTH) {
        std::fwrite(block, 1, static_cast<std::size_t>(out - block), f);
        std::fputs(name, f);
        out = block;
    } else {
        std::memcpy(out, name, name_length);
        out += name_length;
    }
    if (name_length > 0)
        *out++ = ')';
    *out++ = '\n';
    if (template_body)
        std::memcpy(out, block_template.body, BODY);
    *length = static_cast<int>(out - block) + BODY;
    tile_set_indx++;
    return out + BODY_KEYS;
}

void writer::write_txttile(FILE *f, const tile_pixels &tile)
{
    char block[MAX_BLOCK];
    int length;
    char *row = begin_block(f, block, &length);
    // Neighbouring pixels mostly share their colour: look a colour up only
    // when it changes (a missing one every time: each is reported). The
    // copy gives the last pixel a fourth byte to load.
    unsigned char bytes[sizeof(tile_pixels) + 1];
    std::memcpy(bytes, &tile, sizeof(tile_pixels));
    // `none` has bits that no pixel word has: it stands for "look up".
    const unsigned int mask = pixel_bytes;
    const unsigned int none = ~mask;
    unsigned int last = none;
    char key = MISSING_COLOR_CHAR;
    const unsigned char *in = bytes;
    for (int y = 0; y < TILE_Y; y++, row += ROW) {
        for (int x = 0; x < TILE_X; x++, in += 3) {
            const unsigned int rgb = pixel_word(in, mask);
            if (rgb != last) {
                int found;
                key = colour_lookup.find(rgb, found) ? static_cast<char>(found) : pixel_character(rgb);
                last = key == MISSING_COLOR_CHAR ? none : rgb;
            }
            row[x] = key;
        }
    }
    std::fwrite(block, 1, static_cast<std::size_t>(length), f);
}

// A row's keys in one run of look-ups, not a loop the compiler keeps;
// whether any is MISSING_COLOR_CHAR.
bool writer::narrow_index_keys(const tile_indexes &tile, char *row) const
{
    for (const auto &indexes : tile) {
        const unsigned char *in = indexes;
        for (int x = 0; x < TILE_X; x += 4) {
            row[x] = index_keys.keys[in[x]];
            row[x + 1] = index_keys.keys[in[x + 1]];
            row[x + 2] = index_keys.keys[in[x + 2]];
            row[x + 3] = index_keys.keys[in[x + 3]];
        }
        row += ROW;
    }
    return index_keys.missing && std::memchr(row - TILE_Y * ROW, MISSING_COLOR_CHAR, TILE_Y * ROW);
}

#ifdef TILETEXT_WIDE_KEYS
// A row of 16 indexes is one vector, and its keys one store: a byte
// shuffle looks up 16 keys at once in a run of 16 of index_keys. Only the
// runs up to the table's last colour are taken (one for a table of 16
// colours, two for 32): in the run from 16 * g, an index less 16 * g is
// 0 .. 15 for the indexes of that run; the saturating add of 0x70 keeps
// those below 0x80 and their low four bits, and takes every other index
// to 0x80 or above, which the shuffle gives as 0.
constexpr int KEY_RUNS = MAXCOLORMAPSIZE / KEY_RUN;
constexpr char SHUFFLE_OUTSIDE = 0x70;
static_assert(TILE_X == KEY_RUN, "a row of indexes is one vector");

// The keys of `runs` runs of index_keys; false when the tile has an index
// past them, whose rows are then to be done again with more runs.
template <int fixed_runs>
__attribute__((target("ssse3"), always_inline)) inline bool
runs_of_keys(const index_key_table &index_keys, const tile_indexes &tile, char *row, int runs, bool *any_missing)
{
    if (fixed_runs > 0)
        runs = fixed_runs;
    __m128i table[KEY_RUNS];
    table[0] = _mm_load_si128(reinterpret_cast<const __m128i *>(index_keys.keys));
    for (int g = 1; g < runs; g++)
        table[g] = _mm_load_si128(reinterpret_cast<const __m128i *>(index_keys.keys + g * KEY_RUN));
    const __m128i run_step = _mm_set1_epi8(KEY_RUN);
    const __m128i outside = _mm_set1_epi8(SHUFFLE_OUTSIDE);
    const __m128i missing = _mm_set1_epi8(MISSING_COLOR_CHAR);
    __m128i found_missing = _mm_setzero_si128();
    __m128i highest = _mm_setzero_si128();
    // The body's fixed bytes (see block_template) go down with the keys,
    // in a few stores rather than a copy of the template: the "{" line and
    // the first row's blanks; after each row its line feed and the next
    // row's blanks, the fourth byte of that store the next row's first
    // key's place; after the last, the line feed and the "}" line.
    constexpr char OPEN[4] = {'{', '\n', ' ', ' '};
    constexpr char BETWEEN[4] = {'\n', ' ', ' ', '?'};
    constexpr char CLOSE[3] = {'\n', '}', '\n'};
    static_assert(BODY_KEYS == sizeof OPEN && ROW == TILE_X + sizeof BETWEEN - 1,
                  "the stores lay out a row as block_template does");
    std::memcpy(row - BODY_KEYS, OPEN, sizeof OPEN);
#pragma GCC unroll 16
    for (int y = 0; y < TILE_Y; y++, row += ROW) {
        __m128i in_run = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tile[y]));
        highest = _mm_max_epu8(highest, in_run);
        __m128i keys = _mm_shuffle_epi8(table[0], _mm_adds_epu8(in_run, outside));
        for (int g = 1; g < runs; g++) {
            in_run = _mm_sub_epi8(in_run, run_step);
            keys = _mm_or_si128(keys, _mm_shuffle_epi8(table[g], _mm_adds_epu8(in_run, outside)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row), keys);
        if (y + 1 < TILE_Y)
            std::memcpy(row + TILE_X, BETWEEN, sizeof BETWEEN);
        else
            std::memcpy(row + TILE_X, CLOSE, sizeof CLOSE);
        found_missing = _mm_or_si128(found_missing, _mm_cmpeq_epi8(keys, missing));
    }
    *any_missing = _mm_movemask_epi8(found_missing) != 0;
    // Whether every index lies below 16 * runs: the top lane of the
    // saturating add is set for an index at or past it, when runs < 16.
    if (runs == KEY_RUNS)
        return true;
    const __m128i past = _mm_adds_epu8(highest, _mm_set1_epi8(static_cast<char>(0x80 - KEY_RUN * runs)));
    return _mm_movemask_epi8(past) == 0;
}

__attribute__((target("ssse3"))) bool wide_index_keys(const index_key_table &index_keys, const tile_indexes &tile,
                                                      char *row)
{
    bool any_missing = false;
    bool all = false;
    switch (index_keys.runs) {
    case 1:
        all = runs_of_keys<1>(index_keys, tile, row, 1, &any_missing);
        break;
    case 2:
        all = runs_of_keys<2>(index_keys, tile, row, 2, &any_missing);
        break;
    case 3:
        all = runs_of_keys<3>(index_keys, tile, row, 3, &any_missing);
        break;
    case 4:
        all = runs_of_keys<4>(index_keys, tile, row, 4, &any_missing);
        break;
    default:
        all = runs_of_keys<0>(index_keys, tile, row, index_keys.runs, &any_missing);
        break;
    }
    // An index past the colours is a missing key: every run is taken.
    if (!all)
        runs_of_keys<KEY_RUNS>(index_keys, tile, row, KEY_RUNS, &any_missing);
    return any_missing;
}

// Chosen once: the byte shuffle is in every x86-64 processor of the last
// fifteen years, but not in the baseline the build targets.
const bool wide_keys = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// The same block from colour indexes: each key a look-up in index_keys.
void writer::write_txttile(FILE *f, const tile_indexes &tile)
{
    char block[MAX_BLOCK];
    int length;
#ifdef TILETEXT_WIDE_KEYS
    char *row = begin_block(f, block, &length, !wide_keys);
    const bool any_missing = wide_keys ? wide_index_keys(index_keys, tile, row) : narrow_index_keys(tile, row);
#else
    char *row = begin_block(f, block, &length);
    const bool any_missing = narrow_index_keys(tile, row);
#endif
    // Each pixel without a colour line is a problem of its own.
    if (any_missing)
        for (const auto &indexes : tile)
            for (unsigned char index : indexes)
                if (index_keys.keys[index] == MISSING_COLOR_CHAR)
                    problem(tile_set_indx - 1, MSG_COLOR_NOT_IN_COLORMAP);
    std::fwrite(block, 1, static_cast<std::size_t>(length), f);
}

// The tile set of a file name: only the part after the last "/" counts.
int tile_set_of(const char *filename)
{
    const char *base = std::strrchr(filename, '/');
    base = base ? base + 1 : filename;
    for (int i = 0; i < 3; i++)
        if (std::strcmp(base, text_sets[i]) == 0)
            return i + 1;
    return TILESET_NONE;
}

}  // namespace

// Its main palette, when it has one of its own, comes first, made before
// the reader that merges into it.
struct own_main {
    palette own;
};

struct text_reader::reading : own_main, reader {
    explicit reading(diagnostics &messages) : reader(messages, own) {}
    reading(diagnostics &messages, palette &into) : reader(messages, into) {}
};

int reader::open(const char *filename)
{
    if (tile_file) {
        say(MSG_CAN_ONLY_OPEN_ONE_TEXT_FILE_AT);
        return 0;
    }
    // The stream is read through the reader's own buffer (`input`) alone,
    // of the size of a stream buffer: a stdio buffer beneath it would copy
    // every byte once more.
    tile_file = std::fopen(filename, "r");
    if (tile_file) {
        std::setvbuf(tile_file, nullptr, _IONBF, 0);
        if (first_read_fails(tile_file)) {
            std::fclose(tile_file);
            tile_file = nullptr;
        }
    }
    if (!tile_file) {
        // A link that an output's open refused has its own message.
        const status refused = output_refusal(filename);
        if (refused)
            say(MSG_CANNOT_OPEN_TEXT_FILE, printable(filename).c_str());
        else
            messages.warn(refused.message());
        return 0;
    }
    tile_file_shown_name = printable(filename);
    tile_file_name = tile_file_shown_name.c_str();
    last_name[0] = '\0';
    last_number = -1;
    input_pos = input_len = 0;
    buffer_start = 0;
    problems = 0;
    first_problem_tile = -1;
    name_warnings = 0;
    tile_set = tile_set_of(filename);
    tile_set_indx = 0;

    // A byte-order mark is skipped, so the file reads as without it.
    if (next_char(tile_file) != EOF) {
        put_back();
        if (input_len >= sizeof BYTE_ORDER_MARK && std::memcmp(input, BYTE_ORDER_MARK, sizeof BYTE_ORDER_MARK) == 0)
            input_pos = sizeof BYTE_ORDER_MARK;
    }
    if (!read_text_colormap(tile_file)) {
        close();
        return 0;
    }
    add_to_main();
    return 1;
}

void reader::add_to_main()
{
    if (main.count == 0)
        init_colormap();
    else
        merge_colormap();
}

int reader::close()
{
    if (!tile_file)
        return -1;
    if (name_warnings > MAX_NAME_WARNINGS)
        say(MSG_WARNING_MORE_TILES_OF_HAVE_NAMES_OTHER,
            name_warnings - MAX_NAME_WARNINGS, tile_file_name);
    bool failed = std::ferror(tile_file) != 0;
    failed |= std::fclose(tile_file) != 0;
    tile_file = nullptr;
    return failed ? -1 : 0;
}

void reader::init_colormap()
{
    main.count = lines.count;
    std::memcpy(main.colours, lines.colours, static_cast<size_t>(lines.count) * sizeof(pixel));
}

void reader::merge_colormap()
{
    for (int i = 0; i < lines.count; i++) {
        if (main.find(lines[i]) >= 0)
            continue;
        if (main.count == MAXCOLORMAPSIZE) {
            say(MSG_TOO_MANY_COLORS_TO_MERGE_EXCESS_IGNORED);
            continue;
        }
        main[main.count++] = lines[i];
    }
}

text_reader::text_reader(diagnostics &messages) : r_(new reading(messages)) {}

text_reader::text_reader(diagnostics &messages, palette &main) : r_(new reading(messages, main)) {}

text_reader::~text_reader() { r_->close(); }

int text_reader::fopen_text_file(const char *filename) { return r_->open(filename); }

int text_reader::read_text_tile(tile_pixels &tile) { return r_->read_txttile(r_->tile_file, tile) ? 1 : 0; }

int text_reader::read_text_tile(tile_indexes &tile) { return r_->read_txttile(r_->tile_file, tile) ? 1 : 0; }

const char *text_reader::text_tile_name() const { return r_->last_name; }

int text_reader::text_tile_number() const { return r_->last_number; }

void text_reader::check_tile_names(int on) { r_->names_checked = on != 0; }

const char *text_reader::text_colour_line_keys() const { return r_->line_keys; }

int text_reader::text_file_problems() const { return r_->problems; }

int text_reader::text_file_first_problem() const { return r_->first_problem_tile; }

int text_reader::fclose_text_file() { return r_->close(); }

void text_reader::init_colormap() { r_->init_colormap(); }

const palette &text_reader::colours() const { return r_->lines; }

// The file is written to a pending output.
int writer::open(const char *filename, palette &table)
{
    if (tile_file) {
        messages.warn(MSG_CAN_ONLY_OPEN_ONE_TEXT_FILE_AT);
        return 0;
    }
    tile_file = output_open(filename);
    if (!tile_file) {
        const status refused = output_refusal(filename);
        if (refused)
            messages.warnf(MSG_CANNOT_OPEN_TEXT_FILE, printable(filename).c_str());
        else
            messages.warn(refused.message());
        return 0;
    }
    problems = 0;
    first_problem_tile = -1;
    tile_set = tile_set_of(filename);
    tile_set_indx = 0;
    colours = &table;

    if (table.count == 0) {
        messages.warn(MSG_NO_COLORMAP_SET_YET);
        return 0;
    }
    return write_text_colormap(tile_file) ? 1 : 0;
}

int writer::close()
{
    if (!tile_file)
        return -1;
    const bool failed = output_close(tile_file) != 0;
    tile_file = nullptr;
    colours = nullptr;
    return failed ? -1 : 0;
}

struct text_writer::writing : writer {
    using writer::writer;
};

text_writer::text_writer(diagnostics &messages) : w_(new writing(messages)) {}

text_writer::~text_writer() { w_->close(); }

int text_writer::fopen_text_file(const char *filename, palette &colours)
{
    return w_->open(filename, colours);
}

int text_writer::write_text_tile(const tile_pixels &tile)
{
    w_->write_txttile(w_->tile_file, tile);
    // The first failed write ends the run: a full disk would fail every
    // block after it too.
    return std::ferror(w_->tile_file) ? 0 : 1;
}

void text_writer::text_index_keys(const pixel *colours)
{
    index_key_table &index_keys = w_->index_keys;
    index_keys.missing = false;
    index_keys.runs = 1;
    for (int i = 0; i < MAXCOLORMAPSIZE; i++) {
        const unsigned char bytes[4] = {colours[i].r, colours[i].g, colours[i].b, 0};
        const char key = w_->colour_key(pixel_word(bytes, pixel_bytes));
        index_keys.keys[i] = key;
        index_keys.missing |= key == MISSING_COLOR_CHAR;
        if (key != MISSING_COLOR_CHAR)
            index_keys.runs = i / KEY_RUN + 1;
    }
}

int text_writer::write_text_tile(const tile_indexes &tile)
{
    w_->write_txttile(w_->tile_file, tile);
    return std::ferror(w_->tile_file) ? 0 : 1;
}

int text_writer::write_text_tile_keys(const unsigned char *keys)
{
    char block[MAX_BLOCK];
    int length;
    FILE *f = w_->tile_file;
    char *row = w_->begin_block(f, block, &length);
    for (int y = 0; y < TILE_Y; y++, row += ROW)
        std::memcpy(row, keys + y * TILE_X, TILE_X);
    std::fwrite(block, 1, static_cast<std::size_t>(length), f);
    return std::ferror(f) ? 0 : 1;
}

void text_writer::text_line_keys(const char *keys) { w_->keys_wanted = keys; }

void text_writer::text_next_tile_name(const char *name) { w_->name_wanted = name; }

int text_writer::text_file_problems() const { return w_->problems; }

int text_writer::text_file_first_problem() const { return w_->first_problem_tile; }

int text_writer::fclose_text_file() { return w_->close(); }

bool is_conflict_name(const char *name) { return std::strstr(name, CONFLICT_MARK) != nullptr; }

namespace {

// Rewrites `n` bytes of blocks in the written layout in place, each key of
// a row through `key_map`; `state` carries the place in the layout from one
// call to the next: 0 .. 1 the "{" line, 2 .. 16 * ROW + 1 the rows, then
// the "}" line, and -1 within a header.
void rekey_blocks(char *bytes, std::size_t n, const char *key_map, long &state)
{
    constexpr long ROWS_END = 2 + TILE_Y * ROW;  // the "}" line's first byte
    for (std::size_t i = 0; i < n; i++) {
        if (state < 0) {
            if (bytes[i] == '\n')
                state = 0;
            continue;
        }
        if (state >= 2 && state < ROWS_END) {
            const long column = (state - 2) % ROW;
            if (column >= 2 && column < 2 + TILE_X)
                bytes[i] = key_map[static_cast<unsigned char>(bytes[i])];
        }
        state = state + 1 == ROWS_END + 2 ? -1 : state + 1;
    }
}

}  // namespace

int text_writer::text_reorder_lines(const int *order)
{
    writer &w = *w_;
    FILE *tile_file = w.tile_file;
    if (!tile_file || std::fflush(tile_file) != 0)
        return 0;
    const int num_colors = w.num_colors;
    palette &table = *w.colours;
    const int fd = fileno(tile_file);
    // The first line of each colour now: its key is the one its pixels take.
    pixel lines[MAXCOLORMAPSIZE];
    char key_of_colour[MAXCOLORMAPSIZE];
    for (int i = 0; i < num_colors; i++) {
        lines[i] = table[order[i]];
        key_of_colour[i] = key_character(i);
        for (int j = 0; j < i; j++)
            if (same(lines[j], lines[i])) {
                key_of_colour[i] = key_of_colour[j];
                break;
            }
    }
    char key_map[NUM_CHARS];
    for (int c = 0; c < NUM_CHARS; c++)
        key_map[c] = static_cast<char>(c);
    for (int i = 0; i < num_colors; i++)
        key_map[static_cast<unsigned char>(w.charcolors[order[i]])] = key_of_colour[i];
    // The same lines in another order take the same bytes.
    std::string head;
    char line[32];
    for (int i = 0; i < num_colors; i++) {
        std::snprintf(line, sizeof line, "%c = (%d, %d, %d)\n", key_character(i), lines[i].r, lines[i].g,
                      lines[i].b);
        head += line;
    }
    if (static_cast<long>(head.size()) != w.colour_lines_length ||
        pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()))
        return 0;
    std::vector<char> chunk(64 * 1024);
    long state = -1;
    for (off_t at = w.colour_lines_length;;) {
        const ssize_t got = pread(fd, chunk.data(), chunk.size(), at);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        rekey_blocks(chunk.data(), static_cast<std::size_t>(got), key_map, state);
        if (pwrite(fd, chunk.data(), static_cast<std::size_t>(got), at) != got)
            return 0;
        at += got;
    }
    for (int i = 0; i < num_colors; i++) {
        table[i] = lines[i];
        w.charcolors[i] = key_character(i);
    }
    return 1;
}

std::string text_file_problems_report(const char *filename, int problems, int first_tile)
{
    const std::string shown = printable(filename);
    std::string report = format_message(MSG_ERRORS_IN_TEXT_FILE_THE_FIRST_IN_TILE, shown.c_str(), first_tile);
    if (problems > MAX_PROBLEM_MESSAGES)
        report += format_message(MSG_MORE_PROBLEMS_IN_TEXT_FILE_NOT_SHOWN, problems - MAX_PROBLEM_MESSAGES,
                                 shown.c_str());
    return report;
}

int text_file_tile_set(const char *filename) { return tile_set_of(filename); }
