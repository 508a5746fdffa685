#include "alloc.h"
#include "messages.h"

#include <cstdlib>

void *try_alloc(std::size_t size)
{
    // Zeroed, so that image rows no data reaches are black; the system
    // hands out fresh pages zeroed and untouched, so this costs nothing for
    // rows never written. A zero-byte request may legally yield null: ask
    // for one byte, so that null always means memory is exhausted.
    return std::calloc(1, size ? size : 1);
}

status alloc_failure(std::size_t size)
{
    return status::failure(MSG_ERROR_MEMORY_ALLOCATION_FAILURE_CANNOT_GET_BYTES, size);
}
