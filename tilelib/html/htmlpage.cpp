// Self-contained HTML pages.
#include "htmlpage.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "pngwrite.h"
#include "printable.h"

namespace {

// Writes the pieces of a self-contained HTML page to a stdio stream: escaped text, %-encoded
// fragments, base64 data and the fixed markup around them. No state is kept between calls, so the
// caller sets the order: html_page_begin, styles, html_body, the content and scripts,
// html_page_end. Failed writes to the page are not returned; they stay in the stream's error flag,
// for the caller to test with ferror.
constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bytes read at a time from a file to encode: a multiple of 3, so that only
// the last piece needs padding.
constexpr std::size_t BASE64_PIECE = 3 * 16 * 1024;

// Only data: images, and the page's own inline style and script: no font,
// frame, fetch or link reaches anything outside the file.
constexpr char POLICY[] = "default-src 'none'; img-src data:; style-src 'unsafe-inline'; "
                          "script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// Takes at most BASE64_PIECE bytes, which is what `out` has room for. A length that is no multiple
// of 3 ends in padding, so only a stream's last piece may have one; a length of 0 writes nothing.
void base64_piece(std::FILE *page, const unsigned char *in, std::size_t length)
{
    char out[4 * (BASE64_PIECE / 3)];
    std::size_t n = 0;
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes make 24 bits, cut into four indexes of 6 bits: 1, 2, 3 give 0x010203,
        // indexes 0, 16, 8, 3, and "AQID".
        const unsigned int v = static_cast<unsigned int>(in[i]) << 16 |
                               static_cast<unsigned int>(in[i + 1]) << 8 | in[i + 2];
        out[n++] = BASE64[v >> 18];
        out[n++] = BASE64[v >> 12 & 63];
        out[n++] = BASE64[v >> 6 & 63];
        out[n++] = BASE64[v & 63];
    }
    // One or two bytes are left, the absent ones taken as zero bits: a lone 0xff gives indexes 63
    // and 48, so "/w==".
    if (i < length) {
        const bool two = i + 1 < length;
        const unsigned int v =
            static_cast<unsigned int>(in[i]) << 16 | (two ? static_cast<unsigned int>(in[i + 1]) << 8 : 0u);
        out[n++] = BASE64[v >> 18];
        out[n++] = BASE64[v >> 12 & 63];
        out[n++] = two ? BASE64[v >> 6 & 63] : '=';
        out[n++] = '=';
    }
    std::fwrite(out, 1, n, page);
}

}  // namespace

// Both kinds of quote are escaped too, so that the result fits a quoted attribute as well as an
// element's text.
void html_text(std::FILE *page, const char *bytes, std::size_t length)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < length;) {
        const unsigned char c = s[i];
        switch (c) {
        case '&':
            std::fputs("&amp;", page);
            break;
        case '<':
            std::fputs("&lt;", page);
            break;
        case '>':
            std::fputs("&gt;", page);
            break;
        case '"':
            std::fputs("&quot;", page);
            break;
        case '\'':
            std::fputs("&#39;", page);
            break;
        default:
            // Tabs and newlines are also spelled out, which leaves the raw characters free for a
            // caller to use as separators.
            if (c < 0x20 || c == 0x7f) {
                std::fprintf(page, "\\x%02x", c);
            } else if (c < 0x80) {
                std::fputc(c, page);
            } else if (const std::size_t n = utf8_length(s + i, length - i)) {
                std::fwrite(s + i, 1, n, page);
                // A whole UTF-8 sequence was copied, so the step of one byte below is skipped. A
                // byte that starts none is spelled out alone, and the scan resumes at the next
                // byte.
                i += n;
                continue;
            } else {
                std::fprintf(page, "\\x%02x", c);
            }
        }
        i++;
    }
}

void html_text(std::FILE *page, const char *text) { html_text(page, text, std::strlen(text)); }

void html_name(std::FILE *page, const char *bytes, std::size_t length)
{
    const std::string shown = printable(bytes, length);
    html_text(page, shown.data(), shown.size());
}

void html_name(std::FILE *page, const char *text) { html_name(page, text, std::strlen(text)); }

// Works byte by byte, so a UTF-8 character becomes several escapes: C3 A9 is written %C3%A9. The
// output holds no character that HTML would need escaped.
void html_fragment(std::FILE *page, const char *bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // (strchr would find a zero byte too: its string's end.)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("-._~/", c)))
            std::fputc(c, page);
        else
            std::fprintf(page, "%%%02X", c);
    }
}

void html_fragment(std::FILE *page, const char *text) { html_fragment(page, text, std::strlen(text)); }

void html_base64(std::FILE *page, const unsigned char *bytes, std::size_t length)
{
    for (std::size_t at = 0; at < length; at += BASE64_PIECE)
        base64_piece(page, bytes + at, length - at < BASE64_PIECE ? length - at : BASE64_PIECE);
}

bool html_base64_file(std::FILE *page, std::FILE *in)
{
    unsigned char piece[BASE64_PIECE];
    std::size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, in)) == sizeof piece)
        base64_piece(page, piece, n);
    // The last piece, short or empty. After a read error it is still written, and only the result
    // tells.
    base64_piece(page, piece, n);
    return !std::ferror(in);
}

bool html_png_uri(std::FILE *page, png_encoder &png, const pixel *pixels, int width, int height)
{
    char *bytes = nullptr;
    std::size_t size = 0;
    std::FILE *memory = open_memstream(&bytes, &size);
    if (!memory)
        return false;
    bool ok = png.begin(memory, width, height, nullptr, 0);
    for (int y = 0; ok && y < height; y++)
        ok = png.row_pixels(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    // Run even after a failed row, whose failure `ok` keeps.
    ok = png.end() && ok;
    // `bytes` and `size` are sure to be up to date only once the stream is flushed or closed, so
    // this comes before their use. Nothing has reached the page yet if encoding fails.
    ok = std::fclose(memory) == 0 && ok;
    if (ok) {
        std::fputs("data:image/png;base64,", page);
        html_base64(page, reinterpret_cast<const unsigned char *>(bytes), size);
    }
    std::free(bytes);
    return ok;
}

void html_page_begin(std::FILE *page, const char *title)
{
    std::fputs("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta http-equiv=\"Content-Security-Policy\" content=\"",
               page);
    std::fputs(POLICY, page);
    std::fputs("\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
               "<title>",
               page);
    html_name(page, title);
    std::fputs("</title>\n", page);
}

// The text goes out unescaped, so it must not contain a closing style tag; html_script has the
// same rule for its own tag.
void html_style(std::FILE *page, const char *css)
{
    std::fputs("<style>\n", page);
    std::fputs(css, page);
    std::fputs("\n</style>\n", page);
}

void html_body(std::FILE *page) { std::fputs("</head>\n<body>\n", page); }

void html_script(std::FILE *page, const char *js)
{
    std::fputs("<script>\n", page);
    std::fputs(js, page);
    std::fputs("\n</script>\n", page);
}

void html_page_end(std::FILE *page) { std::fputs("</body>\n</html>\n", page); }
