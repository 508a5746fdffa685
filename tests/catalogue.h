// Test fixtures of every tile in the catalogue.
#pragma once

#include <functional>
#include <string>

namespace testutil {

// The tile text file of every catalogue tile of tile set `set` (1 to 3):
// 585, 503 or 212 tiles, each named as the catalogue names it ("null" for
// an object without a name) and each a pattern of its own over `colours`
// colours (2 to 62).
std::string catalogue_file(int set, int colours);

// The tile text file of every catalogue tile of tile set `set` (1 to 3),
// named as the catalogue names them, after `colour_lines`: pixel (x, y) of
// tile t has the key `key(t, x, y)`.
std::string catalogue_file(int set, const std::string &colour_lines, const std::function<char(int, int, int)> &key);

}  // namespace testutil
