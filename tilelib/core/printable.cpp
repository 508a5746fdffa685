#include "printable.h"

#include <cstring>

namespace {

constexpr unsigned char FIRST_PRINTING = 0x20;  // below: C0 control bytes
constexpr unsigned char DELETE = 0x7f;          // above: beyond ASCII

constexpr char hex_digits[] = "0123456789abcdef";

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The code point of a well-formed sequence of `length` bytes.
unsigned long code_point(const unsigned char *s, std::size_t length)
{
    static const unsigned char lead_bits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    unsigned long code = s[0] & lead_bits[length];
    for (std::size_t i = 1; i < length; i++)
        code = code << 6 | (s[i] & 0x3f);
    return code;
}

// Code points that act on the terminal or on the text around them rather
// than show: the C1 controls, and the bidi embeddings, overrides and
// isolates, which would turn a message's words around.
bool acts_unseen(unsigned long code)
{
    return (code >= 0x80 && code <= 0x9f) || (code >= 0x202a && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
}

void append_byte(std::string &shown, unsigned char c)
{
    shown += "\\x";
    shown += hex_digits[c >> 4];
    shown += hex_digits[c & 0xf];
}

// \u{NNNN}: every code point escaped fits four digits.
void append_code_point(std::string &shown, unsigned long code)
{
    shown += "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4)
        shown += hex_digits[(code >> shift) & 0xf];
    shown += '}';
}

}  // namespace

std::size_t utf8_length(const unsigned char *s, std::size_t left)
{
    const unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        if (c == 0xe0)
            low = 0xa0;
        else if (c == 0xed)
            high = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        if (c == 0xf0)
            low = 0x90;
        else if (c == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; i++)
        if (!is_continuation(s[i]))
            return 0;
    return length;
}

std::string printable(const char *bytes, std::size_t length)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
    std::string shown;
    shown.reserve(length);
    for (std::size_t i = 0; i < length;) {
        const unsigned char c = s[i];
        if (c >= FIRST_PRINTING && c < DELETE) {
            shown += static_cast<char>(c);
            i++;
            continue;
        }
        const std::size_t n = c > DELETE ? utf8_length(s + i, length - i) : 0;
        if (n == 0) {
            append_byte(shown, c);
            i++;
            continue;
        }
        const unsigned long code = code_point(s + i, n);
        if (acts_unseen(code))
            append_code_point(shown, code);
        else
            shown.append(bytes + i, n);
        i += n;
    }
    return shown;
}

std::string printable(const char *text)
{
    return printable(text, std::strlen(text));
}
