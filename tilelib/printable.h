// Input bytes echoed in a message (a GIF comment, a key character, a tile
// name) pass through here, so that a file holding terminal escape sequences
// cannot retitle or clear the user's terminal.
#pragma once

#include <cstddef>
#include <string>

// The bytes with every control byte (0x00 to 0x1f and 0x7f) written as
// \xNN; all other bytes as they are.
std::string printable(const char *bytes, std::size_t length);

// The same for a string, up to its terminating zero byte.
std::string printable(const char *text);
