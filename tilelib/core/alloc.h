// Zeroed allocation. try_alloc gives null when memory is exhausted, and
// alloc_failure the status a call then returns, in the words every tool
// gives it: " ERROR:  Memory allocation failure; cannot get N bytes".
// alloc, for the callers not yet returning a status, ends the program
// with that message instead.
#pragma once

#include <cstddef>

#include "status.h"

void *try_alloc(std::size_t size);
status alloc_failure(std::size_t size);

void *alloc(std::size_t size);
