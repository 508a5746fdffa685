#include "alloc.h"

#include <cstdlib>

#include "panic.h"

void *alloc(unsigned int size)
{
    // A zero-byte request may legally yield null; ask for one byte so that
    // null always means the allocator is out of memory.
    void *block = std::malloc(size ? size : 1);
    if (!block)
        panic("Memory allocation failure; cannot get %u bytes", size);
    return block;
}
