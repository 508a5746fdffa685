// GIF through giflib, a row at a time into its LZW encoder, which holds no
// more than its code table whatever the height. giflib marks the file
// GIF87a, as nothing in it needs 89a, unless it has a transparent colour:
// then a Graphic Control Extension (GIF89a) names that colour's first
// entry as the transparent index.
#include "gifwrite.h"

#include <gif_lib.h>

namespace {

constexpr int MIN_TABLE = 2;    // a GIF colour table has at least two entries
constexpr int MAX_TABLE = 256;  // and at most 256

constexpr int CONTROL_BYTES = 4;            // a Graphic Control Extension's block
constexpr unsigned char HAS_TRANSPARENT = 1;  // its flag of a transparent index

// giflib's output function: the bytes go to the stream given to EGifOpen,
// or nowhere once the GIF is dropped (no stream).
int write_bytes(GifFileType *file, const GifByteType *bytes, int length)
{
    if (!file->UserData)
        return 0;
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length),
                                        static_cast<std::FILE *>(file->UserData)));
}

}  // namespace

gif_encoder::~gif_encoder() { drop(); }

void gif_encoder::drop()
{
    if (!gif)
        return;
    gif->UserData = nullptr;
    int error;
    EGifCloseFile(gif, &error);
    gif = nullptr;
}

bool gif_encoder::begin(std::FILE *out, int width, int height, const pixel *palette, int colours)
{
    drop();  // a GIF begun before and never ended
    this->width = width;
    rows_left = height;
    failed = true;
    int error;
    gif = EGifOpen(out, write_bytes, &error);
    if (!gif)
        return false;

    GifColorType table[MAX_TABLE] = {};  // the padding black
    int size = MIN_TABLE;
    while (size < colours)
        size *= 2;
    for (int i = 0; i < colours; i++)
        table[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject *map = GifMakeMapObject(size, table);
    if (!map)
        return false;
    int see_through = -1;
    for (int i = 0; see_through_given && see_through < 0 && i < colours; i++)
        if (same(palette[i], see_through_colour))
            see_through = i;
    if (see_through >= 0)
        EGifSetGifVersion(gif, true);
    // No delay, no disposal: a sheet is one still image.
    const unsigned char control[CONTROL_BYTES] = {HAS_TRANSPARENT, 0, 0,
                                                  static_cast<unsigned char>(see_through)};
    // The screen descriptor keeps a copy of the table.
    const bool begun = EGifPutScreenDesc(gif, width, height, map->BitsPerPixel, 0, map) == GIF_OK &&
                       (see_through < 0 ||
                        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, CONTROL_BYTES, control) == GIF_OK) &&
                       EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    GifFreeMapObject(map);
    failed = !begun;
    return begun;
}

bool gif_encoder::row(unsigned char *indices)
{
    if (!gif || failed || rows_left == 0)
        return false;
    failed = EGifPutLine(gif, indices, width) != GIF_OK;
    rows_left--;
    return !failed;
}

bool gif_encoder::end()
{
    bool written = !failed && rows_left == 0;
    // Closing writes the trailer and frees the encoder, also after a failure.
    int error;
    if (gif && EGifCloseFile(gif, &error) != GIF_OK)
        written = false;
    gif = nullptr;
    return written;
}

void gif_encoder::set_transparent(const pixel *colour)
{
    see_through_given = colour != nullptr;
    if (colour)
        see_through_colour = *colour;
}
