#include "tiling.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "alloc.h"

namespace {

constexpr int STRIP_ROWS = TILE_Y;    // rows of a strip
constexpr int ROWS_PER_BLOCK = 1024;  // rows to an allocation: < 4 GiB at 65535 wide

// --- cutting --------------------------------------------------------------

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

// The zeroed block of `bytes` for a sheet held whole; null when memory
// runs out. A block this large is mapped by the allocator too, so a
// mapping that fails fails as the allocator's would.
unsigned char *whole_block(std::size_t bytes)
{
    const std::size_t size = mapped_size(bytes);
    if (size == 0)
        return static_cast<unsigned char *>(try_alloc(bytes));
    // Room to align: the part before the first huge page and after the
    // last is given back at once.
    void *area = mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t start = (at + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    if (start > at)
        munmap(area, start - at);
    if (at + HUGE_PAGE > start)
        munmap(reinterpret_cast<void *>(start + size), at + HUGE_PAGE - start);
    return reinterpret_cast<unsigned char *>(start);
}

// Of a sheet held whole: pages made ahead of the writes.
constexpr std::size_t MAKE_AHEAD = 64 * 4096;  // bytes past a write made with it

// A cell's colour: a pixel's own, an index's from the 256 `colours`.
const pixel &colour_of(const pixel &p, const pixel *) { return p; }
const pixel &colour_of(const unsigned char &index, const pixel *colours) { return colours[index]; }

// Whether slot `slot` of the strip whose rows are `rows` shows the filler's
// pattern; *colours gets its two colours.
template <typename Cell>
bool slot_shows_filler(Cell *const *rows, int slot, const pixel *of, filler_colours *colours)
{
    const int x = TILE_X * slot;
    const filler_colours f = {colour_of(rows[0][x], of), colour_of(rows[0][x + 1], of)};
    if (same(f.even, f.odd))
        return false;  // a tile of one colour is art, not stripes
    for (int r = 0; r < TILE_Y; r++)
        for (int c = 0; c < TILE_X; c++)
            if (!same(colour_of(rows[r][x + c], of), c % 2 ? f.odd : f.even))
                return false;
    *colours = f;
    return true;
}

}  // namespace

bool shows_filler(const tile_pixels &tile, filler_colours *colours)
{
    const pixel *rows[TILE_Y];
    for (int r = 0; r < TILE_Y; r++)
        rows[r] = tile[r];
    return slot_shows_filler(rows, 0, nullptr, colours);
}

// Without the tile's colours: an index that is pixel 0's or 1's, as the
// column is even or odd, passes unlooked, as nearly every pixel of a
// striped tile does; others are compared by colour. Most tiles fail at
// their first pixels.
bool shows_filler(const tile_indexes &tile, const pixel *colours, filler_colours *found)
{
    const unsigned char even = tile[0][0], odd = tile[0][1];
    const filler_colours f = {colours[even], colours[odd]};
    if (same(f.even, f.odd))
        return false;
    for (int r = 0; r < TILE_Y; r++)
        for (int c = 0; c < TILE_X; c++) {
            const unsigned char index = tile[r][c];
            if (index != (c % 2 ? odd : even) && !same(colours[index], c % 2 ? f.odd : f.even))
                return false;
        }
    *found = f;
    return true;
}

// --- cutting ----------------------------------------------------------------

// The pages that row r lies on, from the first whole page: [*from, *to).
void cut_grid::row_pages(int r, std::size_t *from, std::size_t *to) const
{
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(index_rows_[r]);
    const std::uintptr_t end = start + static_cast<std::size_t>(width_);
    *from = start < first_page_ ? 0 : (start - first_page_) / page_bytes_;
    *to = end <= first_page_ ? 0 : (end - first_page_ + page_bytes_ - 1) / page_bytes_;
    if (*to > whole_pages_)
        *to = whole_pages_;
    if (*from > *to)
        *from = *to;
}

// Returns the pages released so far, one call a run of neighbouring pages
// (the rows of a strip lie in a few runs).
void cut_grid::give_back_released()
{
    std::sort(released_, released_ + released_count_);
    for (int i = 0; i < released_count_;) {
        int j = i + 1;
        while (j < released_count_ && released_[j] == released_[j - 1] + 1)
            j++;
        madvise(reinterpret_cast<void *>(first_page_ + released_[i] * page_bytes_),
                static_cast<std::size_t>(j - i) * page_bytes_, MADV_DONTNEED);
        i = j;
    }
    released_count_ = 0;
}

// The run of filler slots that reaches the last slot of the last strip, if
// any: from the last slot back, while each shows the pattern in the last
// slot's colours.
template <typename Cell>
void cut_grid::look_for_filler(Cell *const *rows)
{
    filler_looked_for_ = true;
    filler_from_ = tiles_across_;
    filler_colours last = {};
    if (!slot_shows_filler(rows, tiles_across_ - 1, colours_, &last))
        return;
    filler_found_ = last;
    filler_from_ = tiles_across_ - 1;
    filler_colours before = {};
    while (filler_from_ > 0 && slot_shows_filler(rows, filler_from_ - 1, colours_, &before) &&
           same(before.even, last.even) && same(before.odd, last.odd))
        filler_from_--;
}

// Copies the current slot's tile from the rows held, of pixels or of
// indexes alike, and moves on to the next slot; false at the filler.
template <typename Cell>
bool cut_grid::take_slot(tile<Cell> &tile, Cell *const *from)
{
    const int first_row = whole_ ? TILE_Y * strip_ : 0;
    if (strip_ == tiles_down_ - 1 && !filler_looked_for_)
        look_for_filler(from + first_row);
    // In locals: the copies are bytes, which may alias the members.
    Cell *const *const rows = from + first_row;
    const int slot = taken_++;
    const int x = TILE_X * slot;
    for (int r = 0; r < TILE_Y; r++)
        std::memcpy(tile[r], &rows[r][x], sizeof tile[r]);
    return strip_ < tiles_down_ - 1 || slot < filler_from_;
}

// The counts of a sheet about to be opened, and the rows it holds weighed
// against the pixel limit, which fails as memory running out would.
status cut_grid::start(int width, int height, bool whole, std::size_t pixel_bytes)
{
    close();
    width_ = width;
    height_ = height;
    whole_ = whole;
    tiles_across_ = width / TILE_X;
    tiles_down_ = height / TILE_Y;
    taken_ = 0;
    strip_ = 0;
    filler_looked_for_ = false;
    filler_from_ = 0;
    if (limits_.max_tiles > 0 && tiles_across_ > 0 && tiles_down_ > limits_.max_tiles / tiles_across_)
        tiles_down_ = limits_.max_tiles / tiles_across_ > 0 ? static_cast<int>(limits_.max_tiles / tiles_across_) : 1;
    const int held = whole ? height : STRIP_ROWS;
    const std::size_t pixels = static_cast<std::size_t>(held) * static_cast<std::size_t>(width);
    if (limits_.max_pixels > 0 && pixels > limits_.max_pixels)
        return alloc_failure(pixels * pixel_bytes);
    return status();
}

// Points the rows at the strip buffer `turn_`.
void cut_grid::point_strip()
{
    const std::size_t width = static_cast<std::size_t>(width_);
    for (int r = 0; r < STRIP_ROWS; r++)
        index_rows_[r] = index_blocks_[turn_] + static_cast<std::size_t>(r) * width;
}

status cut_grid::open(int width, int height, bool whole)
{
    const status limited = start(width, height, whole, sizeof(pixel));
    if (!limited)
        return limited;
    const int held = whole ? height : STRIP_ROWS;
    const std::size_t bytes = row_bytes(width);
    const std::size_t pointers = static_cast<std::size_t>(held) * sizeof(pixel *);
    rows_ = static_cast<pixel **>(try_alloc(pointers));
    if (!rows_)
        return alloc_failure(pointers);
    rows_held_ = held;
    // The rows come ROWS_PER_BLOCK to a block: large zeroed blocks come
    // from the system as untouched pages, so rows cost nothing until the
    // data reaches them, and a sheet held whole needs few allocations.
    for (int row = 0; row < held; row += ROWS_PER_BLOCK) {
        const int n = held - row < ROWS_PER_BLOCK ? held - row : ROWS_PER_BLOCK;
        const std::size_t block_bytes = static_cast<std::size_t>(n) * bytes;
        pixel *block = static_cast<pixel *>(try_alloc(block_bytes));
        if (!block) {
            close();
            return alloc_failure(block_bytes);
        }
        for (int r = 0; r < n; r++)
            rows_[row + r] = block + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
    }
    return status();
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

int cut_grid::strip_rows() const
{
    const int left = height_ - TILE_Y * strip_;
    return left < STRIP_ROWS ? left : STRIP_ROWS;
}

cut_step cut_grid::next()
{
    if (strip_ >= tiles_down_ || tiles_across_ == 0)
        return cut_step::end;
    if (taken_ < tiles_across_)
        return cut_step::tile;
    taken_ = 0;
    if (++strip_ >= tiles_down_)
        return cut_step::end;
    if (whole_)
        return index_rows_ ? cut_step::new_strip : cut_step::tile;
    if (index_rows_) {
        turn_ = 1 - turn_;
        point_strip();
    }
    return cut_step::new_strip;
}

bool cut_grid::take(tile_pixels &tile) { return take_slot(tile, rows_); }

bool cut_grid::take(tile_indexes &tile) { return take_slot(tile, index_rows_); }

bool cut_grid::filler(filler_colours *colours) const
{
    if (!filler_looked_for_ || filler_from_ == tiles_across_)
        return false;
    *colours = filler_found_;
    return true;
}

status cut_grid::open(int width, int height, bool whole, const int *order, const pixel *colours)
{
    const status limited = start(width, height, whole, 1);
    if (!limited)
        return limited;
    colours_ = colours;
    const int held = whole ? height : STRIP_ROWS;
    const std::size_t pointers = static_cast<std::size_t>(held) * sizeof(unsigned char *);
    index_rows_ = static_cast<unsigned char **>(try_alloc(pointers));
    if (!index_rows_)
        return alloc_failure(pointers);
    rows_held_ = held;
    const std::size_t w = static_cast<std::size_t>(width);
    if (whole) {
        // One zeroed block: the system's untouched pages, which cost
        // nothing until the data reaches them.
        const std::size_t block_bytes = whole_block_bytes(width, height);
        index_blocks_[0] = whole_block(block_bytes);
        if (!index_blocks_[0]) {
            close();
            return alloc_failure(block_bytes);
        }
        for (int k = 0; k < height; k++)
            index_rows_[order ? order[k] : k] = index_blocks_[0] + static_cast<std::size_t>(k) * w;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(index_blocks_[0]);
        const std::uintptr_t end = start + static_cast<std::size_t>(height) * w;
        page_bytes_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        first_page_ = (start + page_bytes_ - 1) / page_bytes_ * page_bytes_;
        whole_pages_ = end > first_page_ ? (end - first_page_) / page_bytes_ : 0;
        const std::size_t counts = (whole_pages_ + 1) * sizeof(unsigned short);
        rows_on_page_ = static_cast<unsigned short *>(try_alloc(counts));
        if (!rows_on_page_) {
            close();
            return alloc_failure(counts);
        }
        released_count_ = 0;
        made_to_ = first_page_;
        for (int r = 0; r < height; r++) {
            std::size_t from, to;
            row_pages(r, &from, &to);
            for (std::size_t p = from; p < to; p++)
                rows_on_page_[p]++;
        }
        return status();
    }
    for (unsigned char *&block : index_blocks_) {
        const std::size_t strip_bytes = STRIP_ROWS * w + INDEX_ROWS_SLACK;
        block = static_cast<unsigned char *>(try_alloc(strip_bytes));
        if (!block) {
            close();
            return alloc_failure(strip_bytes);
        }
    }
    turn_ = 0;
    point_strip();
    return status();
}

void cut_grid::release_rows(int first, int count)
{
    if (!rows_on_page_)
        return;
    for (int r = first; r < first + count && r < height_; r++) {
        std::size_t from, to;
        row_pages(r, &from, &to);
        for (std::size_t p = from; p < to; p++)
            if (--rows_on_page_[p] == 0) {
                if (released_count_ == MAX_RELEASED)
                    give_back_released();
                released_[released_count_++] = p;
            }
    }
    if (released_count_ >= RELEASE_BATCH)
        give_back_released();
}

void cut_grid::rows_to_write(const unsigned char *from, std::size_t n)
{
#ifdef MADV_POPULATE_WRITE
    if (!rows_on_page_)
        return;
    const std::uintptr_t block_end = first_page_ + whole_pages_ * page_bytes_;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(from) + n;
    if (end <= made_to_ || made_to_ >= block_end)
        return;
    const std::uintptr_t from_page = reinterpret_cast<std::uintptr_t>(from) / page_bytes_ * page_bytes_;
    const std::uintptr_t start = std::max(made_to_, from_page);
    made_to_ = std::min(block_end, (end + MAKE_AHEAD + page_bytes_ - 1) / page_bytes_ * page_bytes_);
#ifdef MADV_HUGEPAGE
    if (n >= HUGE_RUN_MIN && mapped_size(whole_block_bytes(width_, height_)) > 0) {
        // The huge pages wholly within the run; only a hint, without them
        // the pages come as they would.
        const std::uintptr_t huge_from = (reinterpret_cast<std::uintptr_t>(from) + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        const std::uintptr_t huge_to = end / HUGE_PAGE * HUGE_PAGE;
        if (huge_to > huge_from)
            madvise(reinterpret_cast<void *>(huge_from), huge_to - huge_from, MADV_HUGEPAGE);
    }
#endif
    // Only a hint: where the system cannot, the pages come by faults.
    madvise(reinterpret_cast<void *>(start), made_to_ - start, MADV_POPULATE_WRITE);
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

void cut_grid::close()
{
    if (index_rows_) {
        std::free(rows_on_page_);
        rows_on_page_ = nullptr;
        released_count_ = 0;
        const std::size_t mapped = whole_ ? mapped_size(whole_block_bytes(width_, height_)) : 0;
        if (mapped > 0 && index_blocks_[0]) {
            munmap(index_blocks_[0], mapped);
            index_blocks_[0] = nullptr;
        }
        for (unsigned char *&block : index_blocks_) {
            std::free(block);
            block = nullptr;
        }
        std::free(index_rows_);
        index_rows_ = nullptr;
        rows_held_ = 0;
    }
    if (!rows_)
        return;
    for (int row = 0; row < rows_held_; row += ROWS_PER_BLOCK)
        std::free(rows_[row]);  // the first row of a block is the block
    std::free(rows_);
    rows_ = nullptr;
    rows_held_ = 0;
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

bool paint_strip::place(const tile_indexes &tile, const unsigned char *map)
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

std::FILE *open_sheet_file(const char *path, sheet_streams *streams)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return nullptr;
    if (streams)
        streams->lend(file);
    if (first_read_fails(file)) {
        if (streams)
            streams->release(file);
        std::fclose(file);
        return nullptr;
    }
    return file;
}
