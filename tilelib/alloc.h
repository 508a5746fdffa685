// Allocation that never returns null: on failure the program ends through
// panic with "Memory allocation failure; cannot get %u bytes". The block
// is zeroed.
#pragma once

void *alloc(unsigned int size);
