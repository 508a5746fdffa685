#include "tiling.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "alloc.h"
#include "sheetlimits.h"
#include "panic.h"

sheet_limits limits = {0, 0, false};

namespace {

constexpr int STRIP_ROWS = TILE_Y;    // rows of a strip
constexpr int ROWS_PER_BLOCK = 1024;  // rows to an allocation: < 4 GiB at 65535 wide

// --- cutting --------------------------------------------------------------

int cut_width = 0;          // pixels, a multiple of 16
int cut_height = 0;         // pixels
bool cut_whole = false;     // every row held, not a strip
int tiles_across = 0;       // cut_width / 16
int tiles_down = 0;         // whole strips: cut_height / 16, rounded down
int curr_tiles_across = 0;  // tiles taken from the current strip, 0 .. tiles_across
int curr_tiles_down = 0;    // the current strip, from 0
pixel **rows = nullptr;     // the rows held
int rows_held = 0;
// Rows of indexes: a whole sheet's one block, or a strip reader's two
// strips, of which `turn` is being filled.
unsigned char **index_rows = nullptr;
unsigned char *index_blocks[2] = {nullptr, nullptr};
int turn = 0;
// Of a sheet held whole: the rows still held on each page of its block,
// from the block's first whole page; pages the block only partly covers are
// never given back.
unsigned short *rows_on_page = nullptr;
std::uintptr_t first_page = 0;  // address of the block's first whole page
std::size_t whole_pages = 0;    // pages wholly within the block
std::size_t page_bytes = 0;

// The pages that row r lies on, from the first whole page: [*from, *to).
void row_pages(int r, std::size_t *from, std::size_t *to)
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(index_rows[r]);
    const std::uintptr_t end = start + static_cast<std::size_t>(cut_width);
    *from = start < first_page ? 0 : (start - first_page) / page_bytes;
    *to = end <= first_page ? 0 : (end - first_page + page_bytes - 1) / page_bytes;
    if (*to > whole_pages)
        *to = whole_pages;
    if (*from > *to)
        *from = *to;
}

// Pages whose rows are all given back, not yet returned to the system:
// they go in batches, as a call to the system a strip cost more than the
// pages it returned.
constexpr int RELEASE_BATCH = 64;                // pages, 256 KiB of 4 KiB pages
constexpr int MAX_RELEASED = 4 * RELEASE_BATCH;  // returned early when a strip fills it
std::size_t released[MAX_RELEASED];              // from the first whole page
int released_count = 0;

// Returns the pages released so far, one call a run of neighbouring pages
// (the rows of a strip lie in a few runs).
void give_back_released()
{
    std::sort(released, released + released_count);
    for (int i = 0; i < released_count;) {
        int j = i + 1;
        while (j < released_count && released[j] == released[j - 1] + 1)
            j++;
        madvise(reinterpret_cast<void *>(first_page + released[i] * page_bytes),
                static_cast<std::size_t>(j - i) * page_bytes, MADV_DONTNEED);
        i = j;
    }
    released_count = 0;
}

// The filler of the sheet being cut: looked for when the last strip's
// first tile is taken. `filler_from` is the slot of the last strip where
// it begins, tiles_across when there is none.
const pixel *cut_colours = nullptr;  // of the indexes, for rows of indexes
bool filler_looked_for = false;
int filler_from = 0;
filler_colours filler_found = {};

// A sheet held whole in a large block: the block is mapped on its own,
// aligned to the system's huge pages, so that a long run of rows written
// at once (an interlaced sheet's first three passes) can be made of them
// and fault in a few at a time rather than one 4 KiB page each. Rows
// written strip by strip stay in small pages, which go back as the strips
// are cut. A smaller block stays with the allocator.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;  // the usual x86-64 and arm64 huge page
constexpr std::size_t HUGE_RUN_MIN = 2 * HUGE_PAGE;       // a block or a run this large

// The bytes of the block of a sheet held whole, `width` by `height`.
std::size_t whole_block_bytes(int width, int height)
{
    return static_cast<std::size_t>(height) * static_cast<std::size_t>(width) + INDEX_ROWS_SLACK;
}

// The bytes mapped for a block of `bytes`: whole huge pages; 0 for a block
// left to the allocator.
std::size_t mapped_size(std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes >= HUGE_RUN_MIN)
        return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
#endif
    return 0;
}

// The zeroed block of `bytes` for a sheet held whole. A mapping that fails
// fails as the allocator's would, with its words: a block this large is
// mapped by the allocator too.
unsigned char *whole_block(std::size_t bytes)
{
    const std::size_t size = mapped_size(bytes);
    if (size == 0)
        return static_cast<unsigned char *>(alloc(bytes));
    // Room to align: the part before the first huge page and after the
    // last is given back at once.
    void *area = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        panic("Memory allocation failure; cannot get %zu bytes\n", bytes);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t start = (at + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (start > at)
        munmap(area, start - at);
    if (at + HUGE_PAGE > start)
        munmap(reinterpret_cast<void *>(start + size), at + HUGE_PAGE - start);
    return reinterpret_cast<unsigned char *>(start);
}

// Of a sheet held whole: the end of the pages made ahead of the writes.
constexpr std::size_t MAKE_AHEAD = 64 * 4096;  // bytes past a write made with it
std::uintptr_t made_to = 0;

const pixel &colour_of(const pixel &p) { return p; }
const pixel &colour_of(const unsigned char &index) { return cut_colours[index]; }

// Whether slot `slot` of the strip whose rows are `rows` shows the filler's
// pattern; *colours gets its two colours.
template <typename Cell>
bool slot_shows_filler(Cell *const *rows, int slot, filler_colours *colours)
{
    const int x = TILE_X * slot;
    const filler_colours f = {colour_of(rows[0][x]), colour_of(rows[0][x + 1])};
    if (same(f.even, f.odd))
        return false;  // a tile of one colour is art, not stripes
    for (int r = 0; r < TILE_Y; r++)
        for (int c = 0; c < TILE_X; c++)
            if (!same(colour_of(rows[r][x + c]), c % 2 ? f.odd : f.even))
                return false;
    *colours = f;
    return true;
}

// The run of filler slots that reaches the last slot of the last strip, if
// any: from the last slot back, while each shows the pattern in the last
// slot's colours.
template <typename Cell>
void look_for_filler(Cell *const *rows)
{
    filler_looked_for = true;
    filler_from = tiles_across;
    filler_colours last = {};
    if (!slot_shows_filler(rows, tiles_across - 1, &last))
        return;
    filler_found = last;
    filler_from = tiles_across - 1;
    filler_colours before = {};
    while (filler_from > 0 && slot_shows_filler(rows, filler_from - 1, &before) &&
           same(before.even, last.even) && same(before.odd, last.odd))
        filler_from--;
}

// Copies the current slot's tile from the rows held, of pixels or of
// indexes alike, and moves on to the next slot; false at the filler.
template <typename Cell>
bool take_slot(Cell (&tile)[TILE_Y][TILE_X], Cell *const *from)
{
    const int first_row = cut_whole ? TILE_Y * curr_tiles_down : 0;
    if (curr_tiles_down == tiles_down - 1 && !filler_looked_for)
        look_for_filler(from + first_row);
    for (int r = 0; r < TILE_Y; r++)
        std::memcpy(tile[r], &from[first_row + r][TILE_X * curr_tiles_across], sizeof tile[r]);
    const int slot = curr_tiles_across++;
    return curr_tiles_down < tiles_down - 1 || slot < filler_from;
}

void check_limit(int width, int held, std::size_t pixel_bytes)
{
    const std::size_t pixels = static_cast<std::size_t>(held) * static_cast<std::size_t>(width);
    if (limits.max_pixels > 0 && pixels > limits.max_pixels)
        panic("Memory allocation failure; cannot get %zu bytes\n", pixels * pixel_bytes);
}

void start_cut(int width, int height, bool whole)
{
    cut_width = width;
    cut_height = height;
    cut_whole = whole;
    tiles_across = width / TILE_X;
    tiles_down = height / TILE_Y;
    curr_tiles_across = 0;
    curr_tiles_down = 0;
    filler_looked_for = false;
    filler_from = 0;
    if (limits.max_tiles > 0 && tiles_across > 0 && tiles_down > limits.max_tiles / tiles_across)
        tiles_down = limits.max_tiles / tiles_across > 0 ? static_cast<int>(limits.max_tiles / tiles_across) : 1;
    rows_held = whole ? height : STRIP_ROWS;
}

// Points the rows at the strip buffer `turn`.
void point_strip()
{
    const std::size_t width = static_cast<std::size_t>(cut_width);
    for (int r = 0; r < STRIP_ROWS; r++)
        index_rows[r] = index_blocks[turn] + static_cast<std::size_t>(r) * width;
}

}  // namespace

bool shows_filler(const tile_pixels &tile, filler_colours *colours)
{
    const pixel *rows[TILE_Y];
    for (int r = 0; r < TILE_Y; r++)
        rows[r] = tile[r];
    return slot_shows_filler(rows, 0, colours);
}

void cut_open(int width, int height, bool whole)
{
    start_cut(width, height, whole);
    const std::size_t bytes = row_bytes(width);
    check_limit(width, rows_held, sizeof(pixel));
    rows = static_cast<pixel **>(alloc(static_cast<std::size_t>(rows_held) * sizeof(pixel *)));
    // The rows come ROWS_PER_BLOCK to a block: large zeroed blocks come
    // from the system as untouched pages, so rows cost nothing until the
    // data reaches them, and a sheet held whole needs few allocations.
    for (int row = 0; row < rows_held; row += ROWS_PER_BLOCK) {
        const int n = rows_held - row < ROWS_PER_BLOCK ? rows_held - row : ROWS_PER_BLOCK;
        pixel *block = static_cast<pixel *>(alloc(static_cast<std::size_t>(n) * bytes));
        for (int r = 0; r < n; r++)
            rows[row + r] = block + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    }
}

std::size_t cut_bytes(int width, int height, bool whole, std::size_t pixel_bytes)
{
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t held = static_cast<std::size_t>(whole ? height : STRIP_ROWS);
    if (pixel_bytes != 1)
        return held * (w * pixel_bytes + sizeof(pixel *));
    if (!whole)
        return 2 * (STRIP_ROWS * w + INDEX_ROWS_SLACK) + held * sizeof(unsigned char *);
    // One block, a pointer a row, and a count a page of the block.
    const std::size_t block = held * w + INDEX_ROWS_SLACK;
    const std::size_t pages = block / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + 1;
    return block + held * sizeof(unsigned char *) + pages * sizeof(unsigned short);
}

pixel *cut_row(int r) { return rows[r]; }

int cut_strip_rows()
{
    const int left = cut_height - TILE_Y * curr_tiles_down;
    return left < STRIP_ROWS ? left : STRIP_ROWS;
}

cut_step cut_next()
{
    if (curr_tiles_down >= tiles_down || tiles_across == 0)
        return cut_step::end;
    if (curr_tiles_across < tiles_across)
        return cut_step::tile;
    curr_tiles_across = 0;
    if (++curr_tiles_down >= tiles_down)
        return cut_step::end;
    if (cut_whole)
        return index_rows ? cut_step::new_strip : cut_step::tile;
    if (index_rows) {
        turn = 1 - turn;
        point_strip();
    }
    return cut_step::new_strip;
}

bool cut_take(tile_pixels &tile) { return take_slot(tile, rows); }

bool cut_filler(filler_colours *colours)
{
    if (!filler_looked_for || filler_from == tiles_across)
        return false;
    *colours = filler_found;
    return true;
}

int cut_tiles_across() { return tiles_across; }

int cut_tiles_down() { return tiles_down; }

int cut_strip() { return curr_tiles_down; }

void cut_open_indexes(int width, int height, bool whole, const int *order, const pixel *colours)
{
    start_cut(width, height, whole);
    cut_colours = colours;
    check_limit(width, rows_held, 1);
    index_rows = static_cast<unsigned char **>(alloc(static_cast<std::size_t>(rows_held) * sizeof(unsigned char *)));
    const std::size_t w = static_cast<std::size_t>(width);
    if (whole) {
        // One zeroed block: the system's untouched pages, which cost
        // nothing until the data reaches them.
        index_blocks[0] = whole_block(whole_block_bytes(width, height));
        for (int k = 0; k < height; k++)
            index_rows[order ? order[k] : k] = index_blocks[0] + static_cast<std::size_t>(k) * w;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(index_blocks[0]);
        const std::uintptr_t end = start + static_cast<std::size_t>(height) * w;
        page_bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        first_page = (start + page_bytes - 1) / page_bytes * page_bytes;
        whole_pages = end > first_page ? (end - first_page) / page_bytes : 0;
        rows_on_page = static_cast<unsigned short *>(alloc((whole_pages + 1) * sizeof(unsigned short)));
        released_count = 0;
        made_to = first_page;
        for (int r = 0; r < height; r++) {
            std::size_t from, to;
            row_pages(r, &from, &to);
            for (std::size_t p = from; p < to; p++)
                rows_on_page[p]++;
        }
        return;
    }
    for (unsigned char *&block : index_blocks)
        block = static_cast<unsigned char *>(alloc(STRIP_ROWS * w + INDEX_ROWS_SLACK));
    turn = 0;
    point_strip();
}

unsigned char *cut_index_row(int r) { return index_rows[r]; }

void cut_release_rows(int first, int count)
{
    if (!rows_on_page)
        return;
    for (int r = first; r < first + count && r < cut_height; r++) {
        std::size_t from, to;
        row_pages(r, &from, &to);
        for (std::size_t p = from; p < to; p++)
            if (--rows_on_page[p] == 0) {
                if (released_count == MAX_RELEASED)
                    give_back_released();
                released[released_count++] = p;
            }
    }
    if (released_count >= RELEASE_BATCH)
        give_back_released();
}

void cut_rows_to_write(const unsigned char *from, std::size_t n)
{
#ifdef MADV_POPULATE_WRITE
    if (!rows_on_page)
        return;
    const std::uintptr_t block_end = first_page + whole_pages * page_bytes;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from) + n;
    if (end <= made_to || made_to >= block_end)
        return;
    const std::uintptr_t from_page = reinterpret_cast<std::uintptr_t>(from) / page_bytes * page_bytes;
    const std::uintptr_t start = std::max(made_to, from_page);
    made_to = std::min(block_end, (end + MAKE_AHEAD + page_bytes - 1) / page_bytes * page_bytes);
#ifdef MADV_HUGEPAGE
    if (n >= HUGE_RUN_MIN && mapped_size(whole_block_bytes(cut_width, cut_height)) > 0) {
        // The huge pages wholly within the run; only a hint, without them
        // the pages come as they would.
        const std::uintptr_t huge_from = (reinterpret_cast<std::uintptr_t>(from) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        const std::uintptr_t huge_to = end / HUGE_PAGE * HUGE_PAGE;
        if (huge_to > huge_from)
            madvise(reinterpret_cast<void *>(huge_from), huge_to - huge_from, MADV_HUGEPAGE);
    }
#endif
    // Only a hint: where the system cannot, the pages come by faults.
    madvise(reinterpret_cast<void *>(start), made_to - start, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)n;
#endif
}

void tile_colours(const tile_indexes &indexes, const pixel *colours, tile_pixels &tile)
{
    for (int y = 0; y < TILE_Y; y++)
        for (int x = 0; x < TILE_X; x++)
            tile[y][x] = colours[indexes[y][x]];
}

bool cut_take_indexes(tile_indexes &tile) { return take_slot(tile, index_rows); }

void cut_close()
{
    if (index_rows) {
        std::free(rows_on_page);
        rows_on_page = nullptr;
        released_count = 0;
        const std::size_t mapped = cut_whole ? mapped_size(whole_block_bytes(cut_width, cut_height)) : 0;
        if (mapped > 0) {
            munmap(index_blocks[0], mapped);
            index_blocks[0] = nullptr;
        }
        for (unsigned char *&block : index_blocks) {
            std::free(block);
            block = nullptr;
        }
        std::free(index_rows);
        index_rows = nullptr;
        rows_held = 0;
    }
    if (!rows)
        return;
    for (int row = 0; row < rows_held; row += ROWS_PER_BLOCK)
        std::free(rows[row]);  // the first row of a block is the block
    std::free(rows);
    rows = nullptr;
    rows_held = 0;
}

status paint_strip::open(int tiles_across)
{
    close();
    across_ = tiles_across;
    width_ = tiles_across * TILE_X;
    slots_filled_ = 0;
    strips_written_ = 0;
    rows_ = static_cast<pixel **>(try_alloc(STRIP_ROWS * sizeof(pixel *)));
    if (!rows_)
        return alloc_failure(STRIP_ROWS * sizeof(pixel *));
    for (int y = 0; y < STRIP_ROWS; y++) {
        rows_[y] = static_cast<pixel *>(try_alloc(row_bytes(width_)));
        if (!rows_[y])
            return alloc_failure(row_bytes(width_));
    }
    indexed_ = true;
    index_colours_ = nullptr;
    return status();
}

status paint_strip::index_colours(const pixel *colours)
{
    index_colours_ = colours;
    if (index_strip_)
        return status();
    const std::size_t bytes = STRIP_ROWS * static_cast<std::size_t>(width_);
    index_strip_ = static_cast<unsigned char *>(try_alloc(bytes));
    return index_strip_ ? status() : alloc_failure(bytes);
}

bool paint_strip::place_indexes(const tile_indexes &tile, const unsigned char *map)
{
    // Held in locals: the stores through `to` could otherwise be members.
    const std::size_t width = static_cast<std::size_t>(width_);
    unsigned char *to = index_strip_ + static_cast<std::size_t>(slots_filled_) * TILE_X;
    for (int y = 0; y < TILE_Y; y++, to += width)
        for (int x = 0; x < TILE_X; x++)
            to[x] = map[tile[y][x]];
    return ++slots_filled_ == across_;
}

void paint_strip::to_pixels()
{
    if (!indexed_)
        return;
    indexed_ = false;
    if (!index_colours_ || !index_strip_)
        return;
    for (int y = 0; y < STRIP_ROWS; y++) {
        const unsigned char *from = index_row(y);
        for (int x = 0; x < slots_filled_ * TILE_X; x++)
            rows_[y][x] = index_colours_[from[x]];
    }
}

bool paint_strip::place(const tile_pixels &tile)
{
    if (indexed_)
        to_pixels();
    pixel *const *rows = rows_;
    const std::size_t at = static_cast<std::size_t>(slots_filled_) * TILE_X;
    for (int y = 0; y < TILE_Y; y++)
        std::memcpy(rows[y] + at, tile[y], sizeof tile[y]);
    return ++slots_filled_ == across_;
}

void paint_strip::fill(const filler_colours &filler)
{
    to_pixels();
    for (int y = 0; y < TILE_Y; y++)
        for (int x = slots_filled_ * TILE_X; x < width_; x += 2) {
            rows_[y][x] = filler.even;
            rows_[y][x + 1] = filler.odd;
        }
}

void paint_strip::close()
{
    if (rows_) {
        for (int y = 0; y < STRIP_ROWS; y++)
            std::free(rows_[y]);  // null past a row that failed
        std::free(rows_);
        rows_ = nullptr;
    }
    std::free(index_strip_);
    index_strip_ = nullptr;
}
