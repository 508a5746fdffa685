// Text from the files (tile names, file names) as the files that editors
// and engines read hold it: well-formed UTF-8 whatever the bytes were,
// each byte that is no part of a well-formed sequence a U+FFFD, and the
// characters each format cannot hold escaped or replaced.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// UTF-8 with U+FFFD for each byte that is not part of well-formed UTF-8
// (printable.h's utf8_length), and for every control character too: a
// palette's name is one line of text.
std::string line_text(const char *text);

// `text` cut to at most `most` bytes at a character's boundary, "..." at
// its end where it was longer; `most` is at least 3.
std::string cut_text(const std::string &text, std::size_t most);

// Writes `text` as XML character data that is also a valid attribute
// value in double quotes: & < > " ' as references; tab, line feed and
// carriage return as character references, so that an attribute keeps
// them; U+FFFD for the bytes that are no well-formed UTF-8 and for the
// characters that XML 1.0 cannot hold at all (the other C0 controls,
// U+FFFE, U+FFFF).
void xml_text(std::FILE *out, const char *text);

// Writes `text` as the inside of a JSON string: " and \ escaped, the C0
// controls as \n, \t ... or \u00XX, U+FFFD for the bytes that are no
// well-formed UTF-8.
void json_text(std::FILE *out, const char *text);
