/*
 * Copies bytes into a new string, spelling control bytes in hex; the counted overload does the
 * work, zero bytes included.
 */
#include "printable.h"

#include <cstring>

namespace {

constexpr unsigned char FIRST_PRINTING = 0x20;  // below: C0 control bytes
constexpr unsigned char DELETE = 0x7f;

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

std::string printable(const char *bytes, std::size_t length)
{
    std::string shown;
    shown.reserve(length);
    for (std::size_t i = 0; i < length; i++) {
        // Where char is signed, 0xe9 would be negative, pass for a control byte and index
        // hex_digits out of range.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < FIRST_PRINTING || c == DELETE) {
            shown += "\\x";
            shown += hex_digits[c >> 4];
            shown += hex_digits[c & 0xf];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string printable(const char *text)
{
    return printable(text, std::strlen(text));
}
