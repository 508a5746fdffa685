// Helpers shared by the tests: scratch directories, whole-file reads and
// writes, running a built tool with its standard error captured, and the
// pieces the tests build their inputs from and read outputs with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <vector>

namespace testing {
class AssertionResult;
}

namespace testutil {

// A file to put in a scratch directory: its name there and its bytes.
struct NamedFile {
    std::string name;
    std::string bytes;
};

// A fresh directory under the system's temporary directory, empty or
// holding the files given, written in their order; removed with its
// contents when the object goes.
class ScratchDir {
public:
    ScratchDir();
    explicit ScratchDir(std::initializer_list<NamedFile> files);
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);

// The names of the files in `dir` that start with ".", sorted: a tool's
// temporary outputs, which no finished run may leave behind.
std::vector<std::string> hidden_files(const std::string &dir);

// Success when the file `name` in `dir` still holds `contents` and no
// temporary file stays beside it: what a refused or failed run leaves.
::testing::AssertionResult left_alone(const ScratchDir &dir, const std::string &name, const std::string &contents);

struct RunResult {
    int status;        // exit status, or 128 + signal number
    std::string err;   // everything written to standard error
};

// Runs `command` (a shell command line) in directory `dir`.
RunResult run_in(const std::string &dir, const std::string &command);

// Runs each of `commands` in directory `dir`, several at a time; the
// results come back in the order of the commands.
std::vector<RunResult> run_all_in(const std::string &dir, const std::vector<std::string> &commands);

// The names in directory `dir`, sorted; "." and ".." left out.
std::vector<std::string> list_dir(const std::string &dir);

// Quotes a string for the shell.
std::string quote(const std::string &s);

// True when `program` is found on PATH.
bool have_program(const std::string &program);

// A Python that can import Pillow, or "" when there is none. The first
// python3 on PATH may be a private one without the system's packages; the
// system's own comes next.
std::string python_with_pillow();

// ImageMagick's own converter, or "" when there is none: a stand-in called
// convert may come first on PATH.
std::string imagemagick();

// The 62 keys of a tile text file's colour lines, in the writer's order.
inline const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// `s` with every `from` replaced by `to`.
std::string replace_all(std::string s, const std::string &from, const std::string &to);

// `command` with {im} and {python} replaced by ImageMagick's converter and
// a Python with Pillow; "" (and a reason in *skip) when one of them or a
// program of `needs` is missing.
std::string with_programs(std::string command, const std::vector<std::string> &needs, std::string *skip);

// A case of outside programs run over a test's files: its label, which
// names the test, the programs of its command besides {im} and {python}
// (see with_programs), and the shell command.
struct PeerCommand {
    const char *label;
    std::vector<std::string> needs;
    std::string command;
};

// gtest prints a case by its label rather than by its bytes.
void PrintTo(const PeerCommand &c, std::ostream *os);

// The raster of a binary PPM, whatever blanks its header has; "" for
// anything else.
std::string ppm_raster(const std::string &bytes);

// The bytes of the base64 at the start of `text`, up to its padding or the
// first character outside the alphabet; `end`, if given, gets where the
// decoding stopped.
std::string unbase64(const std::string &text, std::size_t *end = nullptr);

// A PNG chunk: its length, type, data and CRC.
std::string png_chunk(const std::string &type, const std::string &data);

// `v` as four bytes, most significant first.
std::string be32(std::uint32_t v);

}  // namespace testutil
