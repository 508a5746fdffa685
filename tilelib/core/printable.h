// Input bytes echoed in a message (a GIF comment, a key character, a file
// or tile name) or shown in a page pass through here, so that a file or a
// name holding terminal escape sequences cannot retitle or clear the
// user's terminal, nor a bidi override turn the text around it backwards.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at `s` (at most `left`
// bytes there), or 0: no overlong forms, no surrogates, nothing past
// U+10FFFF (RFC 3629's table). An ASCII byte is a sequence of 1.
std::size_t utf8_length(const unsigned char *s, std::size_t left);

// The bytes as they can be shown: well-formed UTF-8 as it is, except
//   C0 controls (0x00 to 0x1f) and DEL (0x7f)       \xNN
//   bytes that are not part of well-formed UTF-8   \xNN (a lone 0x9b too)
//   C1 controls U+0080 to U+009F and the bidi      \u{NNNN}
//   embeddings, overrides and isolates U+202A
//   to U+202E and U+2066 to U+2069
// in lower-case hex. Plain ASCII text comes out as it went in.
std::string printable(const char *bytes, std::size_t length);

// The same for a string, up to its terminating zero byte.
std::string printable(const char *text);
