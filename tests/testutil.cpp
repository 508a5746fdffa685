/*
 * Gives tests their own directories, runs shell commands in them, and builds or decodes the bytes
 * that go in and come out. Running a command rests on the rest of the code here: its paths pass
 * through the quoting, and its standard error goes to a file in a scratch directory of its own,
 * read back whole. The lookups of outside programs run commands the same way and answer with an
 * empty string when nothing fits, which callers turn into a skipped test. Setup that fails throws,
 * so a test does not go on with half its files.
 */
#include "testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace testutil {

ScratchDir::ScratchDir()
{
    // An empty TMPDIR counts as unset; otherwise the pattern would begin at the root directory.
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tiletest.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer,
    // and path_ is set only after it.
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
}

// Delegating to the plain constructor means the object counts as built before the files are
// written: if write_file throws, the destructor still runs and removes the directory.
ScratchDir::ScratchDir(std::initializer_list<NamedFile> files) : ScratchDir()
{
    for (const NamedFile &f : files)
        write_file(file(f.name), f.bytes);
}

ScratchDir::~ScratchDir()
{
    // Permissions are restored first, since a test may have taken them away and rm could not then
    // empty the directory. The semicolon makes rm's status the one that is checked; a destructor
    // must not throw, so a failure is only printed.
    std::string command = "chmod -R u+rwx " + quote(path_) + " 2>/dev/null; rm -rf " + quote(path_);
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", path_.c_str());
}

// A file that cannot be opened reads as an empty string, with no error; file_exists tells the two
// apart.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        throw std::runtime_error("cannot list " + dir);
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(d);
    // readdir promises no order, so the names are sorted to let tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> hidden_files(const std::string &dir)
{
    std::vector<std::string> names;
    for (const std::string &name : list_dir(dir))
        if (name[0] == '.')
            names.push_back(name);
    return names;
}

::testing::AssertionResult left_alone(const ScratchDir &dir, const std::string &name, const std::string &contents)
{
    const std::string now = read_file(dir.file(name));
    if (now != contents)
        return ::testing::AssertionFailure() << name << " holds \"" << now << "\", not \"" << contents << "\"";
    const std::vector<std::string> left = hidden_files(dir.path());
    if (!left.empty())
        return ::testing::AssertionFailure() << "left behind: " << ::testing::PrintToString(left);
    return ::testing::AssertionSuccess();
}

// Nothing is special to the shell between single quotes but the quote itself, so each one closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

RunResult run_in(const std::string &dir, const std::string &command)
{
    // The capture file lives outside `dir`, so it does not show up in a listing of it, and runs
    // going on at once in one `dir` do not share it.
    ScratchDir capture;
    const std::string err_path = capture.file("stderr");
    // With standard input at /dev/null a command that reads it meets the end at once instead of
    // waiting. If the cd fails, the command is not run and the status is that of the cd.
    const std::string line =
        "cd " + quote(dir) + " && " + command + " 2>" + quote(err_path) + " </dev/null";
    int raw = std::system(line.c_str());
    RunResult result;
    if (raw == -1)
        throw std::runtime_error("cannot run " + command);
    if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else
        result.status = 128 + WTERMSIG(raw);
    result.err = read_file(err_path);
    return result;
}

std::vector<RunResult> run_all_in(const std::string &dir, const std::vector<std::string> &commands)
{
    // Sized before the threads start and not resized after, so each worker can write its own
    // elements without a lock.
    std::vector<RunResult> results(commands.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to one worker; a worker ends when the index it
        // draws is past the last command.
        for (size_t i; (i = next++) < commands.size();)
            results[i] = run_in(dir, commands[i]);
    };
    // hardware_concurrency may return 0 when the number is not known, so there are at least two
    // workers.
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; t++)
        pool.emplace_back(worker);
    for (std::thread &t : pool)
        t.join();
    return results;
}

bool have_program(const std::string &program)
{
    std::string command = "command -v " + quote(program) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string python_with_pillow()
{
    for (const char *python : {"python3", "/usr/bin/python3"}) {
        // With -c Python also looks for modules in the current directory; an empty one keeps a
        // stray PIL there from answering.
        ScratchDir dir;
        if (run_in(dir.path(), std::string(python) + " -c 'import PIL'").status == 0)
            return python;
    }
    return "";
}

std::string imagemagick()
{
    if (file_exists("/usr/bin/convert-im6.q16"))
        return "/usr/bin/convert-im6.q16";
    if (have_program("magick"))
        return "magick";
    return "";
}

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    // The search goes on after the text put in, so a `to` that contains `from` is not replaced
    // again: "a" to "aa" turns "aa" into "aaaa". `from` must not be empty, as that matches
    // everywhere and the loop would not end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string with_programs(std::string command, const std::vector<std::string> &needs,
                          std::string *skip)
{
    for (const std::string &program : needs)
        if (!have_program(program)) {
            *skip = program + " is not installed";
            return "";
        }
    // The converter and Python are looked for only when the command names them, as each search may
    // start processes.
    if (command.find("{im}") != std::string::npos) {
        const std::string im = imagemagick();
        if (im.empty()) {
            *skip = "ImageMagick (convert-im6.q16 or magick) is not installed";
            return "";
        }
        command = replace_all(command, "{im}", im);
    }
    if (command.find("{python}") != std::string::npos) {
        const std::string python = python_with_pillow();
        if (python.empty()) {
            *skip = "python3 with Pillow (python3-pil) is not installed";
            return "";
        }
        command = replace_all(command, "{python}", python);
    }
    return command;
}

void PrintTo(const PeerCommand &c, std::ostream *os)
{
    *os << c.label;
}

std::string ppm_raster(const std::string &bytes)
{
    if (bytes.compare(0, 2, "P6") != 0)
        return "";
    size_t at = 2;
    // Width, height and greatest value: each turn skips blanks, then digits, and leaves `at` on
    // the byte after the number.
    for (int field = 0; field < 3; field++) {
        at = bytes.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos)
            return "";
        at = bytes.find_first_not_of("0123456789", at);
        if (at == std::string::npos)
            return "";
    }
    // Just one blank is skipped after the last number, since the raster's first byte may itself
    // have a blank's value. In "P6\n2 1\n255\n" `at` ends at 10 and the raster starts at 11.
    return bytes.substr(at + 1);
}

std::string unbase64(const std::string &text, std::size_t *end)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned int bits = 0;
    int count = 0;
    std::size_t at = 0;
    for (; at < text.size(); at++) {
        const std::size_t v = alphabet.find(text[at]);
        if (v == std::string::npos)
            break;
        // Only the low `count` bits are still wanted; older ones shift out of the top, which is
        // well defined for an unsigned type. For "TW", 19 and 22 make 1238 in 12 bits; shifted
        // right by 4 that gives 77, "M", and 4 bits wait for the next character.
        bits = bits << 6 | static_cast<unsigned int>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>(bits >> count & 0xff);
        }
    }
    if (end)
        *end = at;
    return out;
}

namespace {

// The CRC-32 that PNG uses, worked out a bit at a time, lowest bit first.
std::uint32_t crc32(const std::string &bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
    return ~crc;
}

}  // namespace

std::string be32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, while the CRC covers type and data. `type` must be four
// characters; nothing here checks it.
std::string png_chunk(const std::string &type, const std::string &data)
{
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

}  // namespace testutil
