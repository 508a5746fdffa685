// Allocation that never returns null: on failure the program ends through
// panic with "Memory allocation failure; cannot get %zu bytes". The block
// is zeroed.
#pragma once

#include <cstddef>

void *alloc(std::size_t size);
