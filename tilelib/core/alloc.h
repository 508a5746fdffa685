// Zeroed allocation. try_alloc gives null when memory is exhausted, and
// alloc_failure the status a call then returns, in the words every tool
// gives it: " ERROR:  Memory allocation failure; cannot get N bytes".
#pragma once

#include <cstddef>

#include "status.h"

void *try_alloc(std::size_t size);
status alloc_failure(std::size_t size);
