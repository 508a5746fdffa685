// PNG written here, over zlib's deflate, a row at a time: only the chunks
// PNG requires, IHDR, PLTE for an indexed image, IDAT, IEND; and tRNS for
// an indexed image that has the transparent colour.
//
// A PNG is the 8-byte signature, then chunks: a 4-byte big-endian length
// of the data, a 4-byte type, the data, and a CRC-32 of type and data.
// The image data is one zlib stream (a 2-byte header, deflate, the
// Adler-32 of what was deflated) split over IDAT chunks as the writer
// likes. What is deflated is each row behind a byte naming its filter.
//
// An indexed image packs its indices into bytes, the leftmost pixel in the
// most significant bits, and is not filtered, as PNG advises for indexed
// images: the filters predict neighbouring values, and indices have no
// order to predict. An RGB image gets the filter per row whose bytes, as
// signed values, sum to the least: the usual guess at what deflates best.
//
// With a transparent colour, its palette entries keep the colour and get
// alpha 0 in tRNS, so that its index reads back as it was; an image of
// more colours than a palette holds is RGBA, that colour's pixels alpha 0.
//
// Deflating is most of the time a sheet takes, so the rows are cut into
// blocks of BLOCK_BYTES, whatever the threads, and each block is deflated
// on its own, primed with the 32 KiB before it (all that deflate can look
// back on), and ended on a byte boundary with an empty stored block (a
// sync flush), the last one as the final block. Joined in order they are
// one deflate stream, the same bytes for one thread or eight; the Adler-32
// of the whole comes from the blocks' own. At most a block per thread and
// one being filled are held, so memory stays the same whatever the height.
#include "pngwrite.h"

#include <sched.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char COLOUR_RGB = 2;  // IHDR colour types
constexpr unsigned char COLOUR_INDEXED = 3;
constexpr unsigned char COLOUR_RGBA = 6;
constexpr int RGB_DEPTH = 8;  // bits of a sample of an RGB image
constexpr int RGB = 3;        // samples of an RGB pixel
constexpr int RGBA = 4;       // samples of an RGBA pixel
constexpr unsigned char OPAQUE = 255;
constexpr int MAX_COLOURS = 256;      // entries of a PLTE
constexpr long MAX_SIDE = 0x7fffffff;  // PNG's largest width and height

// Deflate's settings, measured on sheets of 1,300 to 200,000 tiles, art
// and noise, 16 and 32 colours (bench/README.md): level 6 is the cheapest
// that keeps every one no larger than netpbm's pnmtopng writes it. Memory
// level 8 keeps each deflate state at 256 KiB, where 9 takes 384 KiB
// (a hash twice the size, and symbols for blocks twice as long), and
// deflates most sheets with fewer instructions, the files up to 0.1 %
// larger.
constexpr int COMPRESSION_LEVEL = 6;
constexpr int MEMORY_LEVEL = 8;
constexpr int WINDOW_BITS = 15;  // deflate's 32 KiB look-back, the most it has
constexpr std::size_t WINDOW_BYTES = std::size_t{1} << WINDOW_BITS;
// Each block's start and end cost a few tens of bytes of deflate; at 192
// KiB that stays under what IDAT chunks of 256 KiB save on pnmtopng's
// chunks of 8 KiB, and a thread's block and state hold some 0.5 MiB.
constexpr std::size_t BLOCK_BYTES = 192 * 1024;
constexpr std::size_t IDAT_BYTES = 256 * 1024;
// A deflate stream of a 32 KiB window, and zlib's "default" level, as a
// zlib header says; the check bits make the two bytes a multiple of 31.
constexpr unsigned char ZLIB_CMF = 0x78;
constexpr unsigned char ZLIB_FLG_DEFAULT = 2 << 6;

enum filter : unsigned char { NONE, SUB, UP, AVERAGE, PAETH, FILTERS };

void put32(unsigned char *at, std::uint32_t v)
{
    at[0] = static_cast<unsigned char>(v >> 24);
    at[1] = static_cast<unsigned char>(v >> 16);
    at[2] = static_cast<unsigned char>(v >> 8);
    at[3] = static_cast<unsigned char>(v);
}

// The fewest bits of 1, 2, 4, 8 that hold `colours` indices.
int index_depth(int colours)
{
    int bits = 1;
    while ((1 << bits) < colours)
        bits *= 2;
    return bits;
}

// Packs `per_byte` indices of `bits` each to a byte, the first pixel in
// the top bits; the last byte's unused bits are 0. Inlined with constant
// arguments, so that each depth gets a loop of its own.
inline void pack_bits(unsigned char *packed, const unsigned char *indices, int width, int bits,
                      int per_byte)
{
    const int whole = width / per_byte;
    const unsigned char *in = indices;
    for (int i = 0; i < whole; i++, in += per_byte) {
        unsigned int byte = 0;
        for (int k = 0; k < per_byte; k++)
            byte = byte << bits | in[k];
        packed[i] = static_cast<unsigned char>(byte);
    }
    const int left = width - whole * per_byte;
    if (left > 0) {
        unsigned int byte = 0;
        for (int k = 0; k < per_byte; k++)
            byte = byte << bits | (k < left ? in[k] : 0u);
        packed[whole] = static_cast<unsigned char>(byte);
    }
}

// Two indices to a byte, the most sheets' depth (3 to 16 colours), eight
// indices a word where the word's first byte is the lowest: shifted by 4
// and by 8 and joined, each even byte is a pair, and two steps gather them.
void pack_nibbles(unsigned char *packed, const unsigned char *indices, int width)
{
    const int whole = width / 2;
    int i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + 4 <= whole; i += 4) {
        std::uint64_t word;
        std::memcpy(&word, indices + 2 * i, sizeof word);
        word = (word << 4 | word >> 8) & 0x00ff00ff00ff00ffu;
        word = (word | word >> 8) & 0x0000ffff0000ffffu;
        const std::uint32_t four = static_cast<std::uint32_t>(word | word >> 16);
        std::memcpy(packed + i, &four, sizeof four);
    }
#endif
    for (; i < whole; i++)
        packed[i] = static_cast<unsigned char>(indices[2 * i] << 4 | indices[2 * i + 1]);
    if (width % 2)
        packed[whole] = static_cast<unsigned char>(indices[width - 1] << 4);
}

unsigned char paeth(int left, int up, int up_left)
{
    const int p = left + up - up_left;
    const int to_left = p > left ? p - left : left - p;
    const int to_up = p > up ? p - up : up - p;
    const int to_up_left = p > up_left ? p - up_left : up_left - p;
    if (to_left <= to_up && to_left <= to_up_left)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(to_up <= to_up_left ? up : up_left);
}

// Filters `row` (n bytes, `bpp` a pixel, `above` the row before or zeros)
// by `f` into `out`; returns the sum of the bytes taken as signed.
unsigned long apply_filter(filter f, const unsigned char *row, const unsigned char *above, std::size_t n,
                           int bpp, unsigned char *out)
{
    unsigned long cost = 0;
    for (std::size_t i = 0; i < n; i++) {
        const int left = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
        const int up_left = i >= static_cast<std::size_t>(bpp) ? above[i - bpp] : 0;
        int predicted = 0;
        switch (f) {
        case SUB:
            predicted = left;
            break;
        case UP:
            predicted = above[i];
            break;
        case AVERAGE:
            predicted = (left + above[i]) / 2;
            break;
        case PAETH:
            predicted = paeth(left, above[i], up_left);
            break;
        default:
            break;
        }
        const unsigned char v = static_cast<unsigned char>(row[i] - predicted);
        out[i] = v;
        cost += v < 128 ? v : 256u - v;
    }
    return cost;
}

// The threads this process may run on, at most the encoder's most.
int machine_threads()
{
    int n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = static_cast<int>(std::thread::hardware_concurrency());
    return n < 1 ? 1 : n > png_encoder::MAX_THREADS ? png_encoder::MAX_THREADS : n;
}

// A block of the rows' bytes, with the window before it, and what it
// deflated to.
struct block {
    std::unique_ptr<unsigned char[]> input;  // WINDOW_BYTES, then BLOCK_BYTES
    std::size_t window = 0;                  // bytes of the window in use
    std::size_t length = 0;                  // bytes of the block itself
    bool last = false;
    std::unique_ptr<unsigned char[]> output;
    std::size_t output_room = 0;
    std::size_t deflated = 0;
    uLong adler = 0;
    bool ok = false;

    unsigned char *data() { return input.get() + WINDOW_BYTES; }
};

// A deflate state kept from block to block, reset between them.
class deflater {
public:
    deflater()
    {
        ready = deflateInit2(&z, COMPRESSION_LEVEL, Z_DEFLATED, -WINDOW_BITS, MEMORY_LEVEL,
                             Z_DEFAULT_STRATEGY) == Z_OK;
    }
    // Filtered rows are small numbers around 0, whose matches are mostly
    // short and poor: Z_FILTERED keeps more of them as literals, as PNG
    // encoders have it for filtered images.
    bool set_strategy(int strategy)
    {
        if (ready && strategy != current && deflateParams(&z, COMPRESSION_LEVEL, strategy) != Z_OK)
            return false;
        current = strategy;
        return ready;
    }
    ~deflater()
    {
        if (ready)
            deflateEnd(&z);
    }
    deflater(const deflater &) = delete;
    deflater &operator=(const deflater &) = delete;

    // Deflates `b` into its output: raw deflate, ended by a sync flush, or
    // as the final block when it is the last.
    void run(block &b, int strategy)
    {
        b.ok = false;
        if (!ready || deflateReset(&z) != Z_OK || !set_strategy(strategy))
            return;
        if (b.window > 0 &&
            deflateSetDictionary(&z, b.data() - b.window, static_cast<uInt>(b.window)) != Z_OK)
            return;
        z.next_in = b.data();
        z.avail_in = static_cast<uInt>(b.length);
        z.next_out = b.output.get();
        z.avail_out = static_cast<uInt>(b.output_room);
        const int status = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
        if (status == Z_STREAM_ERROR || z.avail_in != 0 || (b.last ? status != Z_STREAM_END : z.avail_out == 0))
            return;
        b.deflated = b.output_room - z.avail_out;
        b.adler = adler32(adler32(0, nullptr, 0), b.data(), static_cast<uInt>(b.length));
        b.ok = true;
    }

    bool ready = false;

private:
    z_stream z = {};
    int current = Z_DEFAULT_STRATEGY;
};

}  // namespace

struct png_encoder::state {
    int threads = 1;  // as asked, or the machine's
    bool see_through_given = false;
    pixel see_through_colour = {0, 0, 0};

    // The PNG under way.
    std::FILE *out = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;  // bits an index; 0 for RGB
    int bpp = 0;    // bytes a pixel of an RGB image
    bool rgba = false;
    int strategy = Z_DEFAULT_STRATEGY;  // deflate's for this PNG
    int rows = 0;             // rows taken so far
    std::size_t line = 0;     // bytes a row, after its filter byte
    std::size_t total = 0;    // bytes deflated over all rows
    bool completed = false;   // the last row went in, and the PNG was finished
    bool failed = false;

    std::unique_ptr<unsigned char[]> scanline;  // a row as deflated: filter byte, then bytes
    std::unique_ptr<unsigned char[]> previous;  // the RGB row before, unfiltered
    std::unique_ptr<unsigned char[]> current;   // this RGB row, unfiltered
    std::unique_ptr<unsigned char[]> trial;     // a filter tried on it

    // Blocks: numbered from 0 in the order of the rows; block n lives in
    // slot n % slots. Those before `written` are in the file; the one
    // being filled is `filling`; those from `taken` to `handed` wait for
    // a thread.
    std::vector<block> slot;
    std::size_t written = 0;
    std::size_t filling = 0;
    std::size_t taken = 0;
    std::size_t handed = 0;
    uLong adler = 0;

    // The IDAT chunk being gathered: its length, type and data.
    std::unique_ptr<unsigned char[]> idat;
    std::size_t idat_length = 0;

    deflater own;  // the caller's thread's, when it deflates itself
    // The threads', made here and kept from PNG to PNG: a thread that
    // allocated its own would cost the system a memory arena of its own.
    std::vector<std::unique_ptr<deflater>> theirs;
    std::vector<std::thread> workers;
    std::mutex lock;
    std::condition_variable work_ready;  // a block waits, or the workers stop
    std::condition_variable work_done;   // a block is deflated
    std::vector<char> done;              // of each slot
    bool stopping = false;

    // Writes `n` bytes, or marks the PNG failed.
    void put(const void *bytes, std::size_t n)
    {
        if (!failed && std::fwrite(bytes, 1, n, out) != n)
            failed = true;
    }

    void chunk(const char *type, const unsigned char *data, std::size_t n)
    {
        unsigned char head[8];
        put32(head, static_cast<std::uint32_t>(n));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(crc32(0, nullptr, 0), head + 4, 4);
        if (n > 0)
            crc = crc32(crc, data, static_cast<uInt>(n));
        unsigned char tail[4];
        put32(tail, static_cast<std::uint32_t>(crc));
        put(head, sizeof head);
        if (n > 0)
            put(data, n);
        put(tail, sizeof tail);
    }

    void flush_idat()
    {
        if (idat_length > 0)
            chunk("IDAT", idat.get(), idat_length);
        idat_length = 0;
    }

    void image_data(const unsigned char *bytes, std::size_t n)
    {
        while (n > 0) {
            const std::size_t room = IDAT_BYTES - idat_length;
            const std::size_t part = n < room ? n : room;
            std::memcpy(idat.get() + idat_length, bytes, part);
            idat_length += part;
            bytes += part;
            n -= part;
            if (idat_length == IDAT_BYTES)
                flush_idat();
        }
    }

    block &at(std::size_t n) { return slot[n % slot.size()]; }

    // Waits for block `written` to be deflated and puts it in the file.
    void write_next()
    {
        block &b = at(written);
        if (!workers.empty()) {
            std::unique_lock<std::mutex> hold(lock);
            work_done.wait(hold, [&] { return done[written % slot.size()] != 0; });
        }
        if (!b.ok)
            failed = true;
        if (!failed) {
            image_data(b.output.get(), b.deflated);
            adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
        }
        written++;
    }

    // Hands the block being filled to a thread, or deflates it here: the
    // last one always, as this thread would only wait for it.
    void submit(bool last)
    {
        block &b = at(filling);
        b.last = last;
        if (workers.empty() || last) {
            own.run(b, strategy);
            filling++;
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            done[filling % slot.size()] = 0;
            filling++;
            handed = filling;
        }
        work_ready.notify_one();
    }

    // Makes block `filling` ready for bytes: its slot written out first,
    // then the last window of the block before copied in front (from the
    // same slot, when there is one).
    void open_block()
    {
        while (!failed && filling - written >= slot.size())
            write_next();
        if (failed)
            return;
        block &b = at(filling);
        if (filling > 0) {
            block &before = at(filling - 1);
            std::memmove(b.data() - WINDOW_BYTES, before.data() + before.length - WINDOW_BYTES, WINDOW_BYTES);
            b.window = WINDOW_BYTES;
        } else {
            b.window = 0;
        }
        b.length = 0;
    }

    // Takes the bytes of a row into the blocks; a full block goes to be
    // deflated only once more bytes come, so that the last is known.
    void feed(const unsigned char *bytes, std::size_t n)
    {
        while (n > 0 && !failed) {
            block &b = at(filling);
            if (b.length == BLOCK_BYTES) {
                submit(false);
                open_block();
                continue;
            }
            const std::size_t room = BLOCK_BYTES - b.length;
            const std::size_t part = n < room ? n : room;
            std::memcpy(b.data() + b.length, bytes, part);
            b.length += part;
            bytes += part;
            n -= part;
        }
    }

    void worker(deflater &mine)
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            work_ready.wait(hold, [&] { return stopping || taken < handed; });
            if (stopping)
                return;
            const std::size_t n = taken++;
            block &b = at(n);
            hold.unlock();
            mine.run(b, strategy);
            hold.lock();
            done[n % slot.size()] = 1;
            work_done.notify_all();
        }
    }

    void stop_workers()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        work_ready.notify_all();
        for (std::thread &t : workers)
            t.join();
        workers.clear();
        stopping = false;
    }

    // Ends the zlib stream and the PNG, after the last row.
    void finish()
    {
        submit(true);
        while (!failed && written < filling)
            write_next();
        unsigned char trailer[4];
        put32(trailer, static_cast<std::uint32_t>(adler));
        if (!failed)
            image_data(trailer, sizeof trailer);
        flush_idat();
        chunk("IEND", nullptr, 0);
        if (std::fflush(out) != 0)
            failed = true;
        completed = !failed;
    }

    void release()
    {
        stop_workers();
        slot.clear();
        done.clear();
        idat.reset();
        scanline.reset();
        previous.reset();
        current.reset();
        trial.reset();
        out = nullptr;
    }

    bool begin(std::FILE *file, int w, int h, const pixel *palette, int colours);
    void take_shape(std::FILE *file, int w, int h, int colours);
    bool make_buffers(std::size_t slots, std::size_t room);
    void start_workers(std::size_t helpers);
    void write_start(const pixel *palette, int colours);
    void write_palette(const pixel *palette, int colours);
    bool row();
    void rgb_row(const pixel *pixels);
};

bool png_encoder::state::begin(std::FILE *file, int w, int h, const pixel *palette, int colours)
{
    release();
    completed = false;
    failed = true;
    if (!file || w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE || colours < 0 ||
        colours > MAX_COLOURS || (colours > 0 && !palette))
        return false;
    take_shape(file, w, h, colours);

    const std::size_t blocks = (total + BLOCK_BYTES - 1) / BLOCK_BYTES;
    const std::size_t room = total < BLOCK_BYTES ? total : BLOCK_BYTES;
    // Threads for the blocks before the last, which this one deflates;
    // none when there is one block or one thread.
    std::size_t helpers = threads > 1 && blocks > 1 ? static_cast<std::size_t>(threads) : 0;
    if (helpers > blocks - 1)
        helpers = blocks - 1;
    // A block per thread in flight and one being filled.
    const std::size_t slots = helpers + 1;
    if (!own.ready)
        return false;
    if (!make_buffers(slots, room))
        return false;
    start_workers(helpers);
    open_block();
    failed = false;
    write_start(palette, colours);
    return !failed;
}

void png_encoder::state::take_shape(std::FILE *file, int w, int h, int colours)
{
    out = file;
    width = w;
    height = h;
    depth = colours > 0 ? index_depth(colours) : 0;
    rgba = depth == 0 && see_through_given;
    bpp = depth > 0 ? 0 : rgba ? RGBA : RGB;
    strategy = depth > 0 ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    line = depth > 0 ? (static_cast<std::size_t>(w) * static_cast<std::size_t>(depth) + 7) / 8
                     : static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp);
    total = (line + 1) * static_cast<std::size_t>(h);
    rows = 0;
    written = filling = taken = handed = 0;
    adler = adler32(0, nullptr, 0);
    idat_length = 0;
}

// On failure nothing is left held.
bool png_encoder::state::make_buffers(std::size_t slots, std::size_t room)
{
    try {
        slot.resize(slots);
        done.assign(slots, 1);
        for (block &b : slot) {
            b.input.reset(new unsigned char[WINDOW_BYTES + room]);
            b.output_room = compressBound(static_cast<uLong>(room)) + 64;
            b.output.reset(new unsigned char[b.output_room]);
        }
        idat.reset(new unsigned char[IDAT_BYTES]);
        scanline.reset(new unsigned char[line + 1]);
        if (depth == 0) {
            previous.reset(new unsigned char[line]());
            current.reset(new unsigned char[line]);
            trial.reset(new unsigned char[line]);
        }
    } catch (const std::bad_alloc &) {
        release();
        return false;
    }
    return true;
}

void png_encoder::state::start_workers(std::size_t helpers)
{
    for (std::size_t i = 0; i < helpers; i++) {
        try {
            if (theirs.size() == i) {
                std::unique_ptr<deflater> made(new deflater);
                theirs.push_back(std::move(made));
            }
            if (!theirs[i]->ready)
                break;
            deflater &mine = *theirs[i];
            workers.emplace_back([this, &mine] { worker(mine); });
        } catch (const std::exception &) {
            break;  // the threads made share the blocks, or this one takes them
        }
    }
}

// The signature, IHDR, the palette's chunks, and the zlib header that
// opens the image data.
void png_encoder::state::write_start(const pixel *palette, int colours)
{
    unsigned char ihdr[13];
    put32(ihdr, static_cast<std::uint32_t>(width));
    put32(ihdr + 4, static_cast<std::uint32_t>(height));
    ihdr[8] = static_cast<unsigned char>(depth > 0 ? depth : RGB_DEPTH);
    ihdr[9] = depth > 0 ? COLOUR_INDEXED : rgba ? COLOUR_RGBA : COLOUR_RGB;
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // the five filters
    ihdr[12] = 0;  // not interlaced
    put(SIGNATURE, sizeof SIGNATURE);
    chunk("IHDR", ihdr, sizeof ihdr);
    if (depth > 0)
        write_palette(palette, colours);
    const unsigned char header[2] = {ZLIB_CMF, static_cast<unsigned char>(
                                                   ZLIB_FLG_DEFAULT + 31 - (ZLIB_CMF * 256 + ZLIB_FLG_DEFAULT) % 31)};
    image_data(header, sizeof header);
}

void png_encoder::state::write_palette(const pixel *palette, int colours)
{
    unsigned char plte[MAX_COLOURS * RGB];
    for (int i = 0; i < colours; i++) {
        plte[RGB * i] = palette[i].r;
        plte[RGB * i + 1] = palette[i].g;
        plte[RGB * i + 2] = palette[i].b;
    }
    chunk("PLTE", plte, static_cast<std::size_t>(colours) * RGB);
    // Entries past the last transparent one are opaque without a word.
    int entries = 0;
    for (int i = 0; see_through_given && i < colours; i++)
        if (same(palette[i], see_through_colour))
            entries = i + 1;
    unsigned char trns[MAX_COLOURS];
    for (int i = 0; i < entries; i++)
        trns[i] = same(palette[i], see_through_colour) ? 0 : OPAQUE;
    if (entries > 0)
        chunk("tRNS", trns, static_cast<std::size_t>(entries));
}

// Takes the row in `scanline`, its filter byte set; the last one ends the
// PNG.
bool png_encoder::state::row()
{
    feed(scanline.get(), line + 1);
    if (!failed && ++rows == height)
        finish();
    return !failed;
}

// Fills `scanline` with the RGB row filtered its cheapest way.
void png_encoder::state::rgb_row(const pixel *pixels)
{
    unsigned char *in = current.get();
    if (rgba) {
        for (int x = 0; x < width; x++, in += RGBA) {
            in[0] = pixels[x].r;
            in[1] = pixels[x].g;
            in[2] = pixels[x].b;
            in[3] = same(pixels[x], see_through_colour) ? 0 : OPAQUE;
        }
    } else {
        std::memcpy(in, pixels, line);
    }
    unsigned char *best = scanline.get() + 1;
    unsigned long least = apply_filter(NONE, current.get(), previous.get(), line, bpp, best);
    scanline[0] = NONE;
    for (int f = SUB; f < FILTERS; f++) {
        const unsigned long cost =
            apply_filter(static_cast<filter>(f), current.get(), previous.get(), line, bpp, trial.get());
        if (cost < least) {
            least = cost;
            scanline[0] = static_cast<unsigned char>(f);
            std::memcpy(best, trial.get(), line);
        }
    }
    std::swap(previous, current);
}

png_encoder::png_encoder(int threads) : s(new state)
{
    s->threads = threads > 0 ? (threads > MAX_THREADS ? MAX_THREADS : threads) : machine_threads();
}

png_encoder::~png_encoder() { s->release(); }

void png_encoder::set_transparent(const pixel *colour)
{
    s->see_through_given = colour != nullptr;
    if (colour)
        s->see_through_colour = *colour;
}

bool png_encoder::begin(std::FILE *out, int width, int height, const pixel *palette, int colours)
{
    return s->begin(out, width, height, palette, colours);
}

bool png_encoder::row_indices(const unsigned char *indices)
{
    if (!s->out || s->failed || s->completed || s->depth == 0)
        return false;
    unsigned char *packed = s->scanline.get() + 1;
    s->scanline[0] = NONE;
    switch (s->depth) {
    case 1:
        pack_bits(packed, indices, s->width, 1, 8);
        break;
    case 2:
        pack_bits(packed, indices, s->width, 2, 4);
        break;
    case 4:
        pack_nibbles(packed, indices, s->width);
        break;
    default:
        std::memcpy(packed, indices, s->line);
        break;
    }
    return s->row();
}

bool png_encoder::row_pixels(const pixel *row)
{
    if (!s->out || s->failed || s->completed || s->depth != 0)
        return false;
    s->rgb_row(row);
    return s->row();
}

bool png_encoder::end()
{
    const bool written = s->out && s->completed && !s->failed;
    s->release();
    s->completed = false;
    return written;
}
