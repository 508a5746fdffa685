// What both fuzz targets share: a scratch directory for the files a run
// reads and writes, silenced tool messages, and one run of a tool's driver
// that comes back here whatever way the tool ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The scratch directory (made once, on a memory file system when there is
// one), with a trailing "/".
const std::string &scratch();

// Writes `size` bytes to `path`.
void write_input(const std::string &path, const uint8_t *data, size_t size);

// Runs `driver` with the given arguments; a fatal end inside the tool
// lands back here. The tool's own messages are dropped: the sanitizers and
// the fuzzer still report on the standard error descriptor. A run that
// leaves a temporary output behind in the scratch directory aborts.
int run(int (*driver)(int, char **), int argc, const char *const *argv);

}  // namespace fuzz
