/*
 * Turns raw byte strings into one line of plain text, XML or JSON. The three converters share one
 * walk over the UTF-8 sequences and write U+FFFD for a malformed byte; they differ in how they
 * treat control and markup characters. Shortening is a separate step, counted in bytes.
 */
#include "maptext.h"

#include <cstring>

#include "printable.h"

namespace {

constexpr char REPLACEMENT[] = "\xef\xbf\xbd";  // U+FFFD

// Calls `take(sequence, length)` for each well-formed sequence of `text`
// and `take(nullptr, 1)` for each byte that is none.
template <typename Take> void each_character(const char *text, Take take)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const std::size_t n = utf8_length(s, left);
        // A length of 0 still consumes one byte, so the loop ends on malformed input too: 'a',
        // 0xff, 'b' gives 'a', null, 'b'.
        take(n > 0 ? reinterpret_cast<const char *>(s) : nullptr, n > 0 ? n : 1);
        s += n > 0 ? n : 1;
        left -= n > 0 ? n : 1;
    }
}

// U+FFFE and U+FFFF are well-formed UTF-8, but XML 1.0 does not allow them.
bool is_noncharacter_ffff(const char *c, std::size_t n)
{
    return n == 3 && std::memcmp(c, "\xef\xbf", 2) == 0 &&
           (static_cast<unsigned char>(c[2]) == 0xbe || static_cast<unsigned char>(c[2]) == 0xbf);
}

}  // namespace

// Tabs and newlines are replaced too, which keeps the result on one line; each replaced byte grows
// to three.
std::string line_text(const char *text)
{
    std::string out;
    each_character(text, [&](const char *c, std::size_t n) {
        if (!c || (n == 1 && (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)))
            out += REPLACEMENT;
        else
            out.append(c, n);
    });
    return out;
}

std::string cut_text(const std::string &text, std::size_t most)
{
    if (text.size() <= most)
        return text;
    // Needs `most` of at least 3. With `most` 10, end is 7; if a character spans bytes 6 to 8, end
    // drops to 6 and the result is 9 bytes.
    std::size_t end = most - 3;
    // Back to the first byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        end--;
    return text.substr(0, end) + "...";
}

void xml_text(std::FILE *out, const char *text)
{
    each_character(text, [&](const char *c, std::size_t n) {
        if (!c || is_noncharacter_ffff(c, n)) {
            std::fputs(REPLACEMENT, out);
            return;
        }
        if (n > 1) {
            std::fwrite(c, 1, n, out);
            return;
        }
        switch (*c) {
        case '&': std::fputs("&amp;", out); return;
        case '<': std::fputs("&lt;", out); return;
        case '>': std::fputs("&gt;", out); return;
        case '"': std::fputs("&quot;", out); return;
        case '\'': std::fputs("&apos;", out); return;
        // As references these survive attribute normalization, which turns the literal characters
        // into spaces.
        case '\t': std::fputs("&#9;", out); return;
        case '\n': std::fputs("&#10;", out); return;
        case '\r': std::fputs("&#13;", out); return;
        default: break;
        }
        // XML 1.0 forbids the remaining control characters even as references.
        if (static_cast<unsigned char>(*c) < 0x20)
            std::fputs(REPLACEMENT, out);
        else
            std::fputc(*c, out);
    });
}

void json_text(std::FILE *out, const char *text)
{
    each_character(text, [&](const char *c, std::size_t n) {
        if (!c) {
            std::fputs(REPLACEMENT, out);
            return;
        }
        if (n > 1) {
            std::fwrite(c, 1, n, out);
            return;
        }
        switch (*c) {
        case '"': std::fputs("\\\"", out); return;
        case '\\': std::fputs("\\\\", out); return;
        case '\n': std::fputs("\\n", out); return;
        case '\t': std::fputs("\\t", out); return;
        case '\r': std::fputs("\\r", out); return;
        default: break;
        }
        if (static_cast<unsigned char>(*c) < 0x20)
            std::fprintf(out, "\\u%04x", static_cast<unsigned char>(*c));
        else
            std::fputc(*c, out);
    });
}
