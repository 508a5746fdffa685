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
        take(n > 0 ? reinterpret_cast<const char *>(s) : nullptr, n > 0 ? n : 1);
        s += n > 0 ? n : 1;
        left -= n > 0 ? n : 1;
    }
}

bool is_noncharacter_ffff(const char *c, std::size_t n)
{
    return n == 3 && std::memcmp(c, "\xef\xbf", 2) == 0 &&
           (static_cast<unsigned char>(c[2]) == 0xbe || static_cast<unsigned char>(c[2]) == 0xbf);
}

// A byte that a format writes as an escape.
struct escape {
    char byte;
    const char *as;
};

constexpr escape xml_escapes[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"},
    {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"},
};

constexpr escape json_escapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\t', "\\t"}, {'\r', "\\r"},
};

// Writes `text` with each byte of `escapes` as its escape, any other byte
// below 0x20 through `control`, and a byte of no well-formed sequence (and,
// with `nonchar_replaced`, U+FFFE or U+FFFF) as U+FFFD.
template <std::size_t N, typename Control>
void escaped_text(std::FILE *out, const char *text, const escape (&escapes)[N], bool nonchar_replaced,
                  Control control)
{
    each_character(text, [&](const char *c, std::size_t n) {
        if (!c || (nonchar_replaced && is_noncharacter_ffff(c, n))) {
            std::fputs(REPLACEMENT, out);
            return;
        }
        if (n > 1) {
            std::fwrite(c, 1, n, out);
            return;
        }
        for (const escape &e : escapes)
            if (e.byte == *c) {
                std::fputs(e.as, out);
                return;
            }
        if (static_cast<unsigned char>(*c) < 0x20)
            control(out, static_cast<unsigned char>(*c));
        else
            std::fputc(*c, out);
    });
}

}  // namespace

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
    std::size_t end = most - 3;
    // Back to the first byte of the character that would be cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        end--;
    return text.substr(0, end) + "...";
}

void xml_text(std::FILE *out, const char *text)
{
    // XML 1.0 allows no other control byte, even as a reference, nor U+FFFE
    // and U+FFFF: U+FFFD stands for them.
    escaped_text(out, text, xml_escapes, true, [](std::FILE *to, unsigned char) { std::fputs(REPLACEMENT, to); });
}

void json_text(std::FILE *out, const char *text)
{
    escaped_text(out, text, json_escapes, false,
                 [](std::FILE *to, unsigned char control) { std::fprintf(to, "\\u%04x", control); });
}
