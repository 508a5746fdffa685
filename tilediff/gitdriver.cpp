// posix_spawnp hands the children our environment: unistd.h declares it
// as `environ` for a GNU build.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "gitdriver.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages.h"
#include "printable.h"
#include "textdiff.h"

namespace {

// What `git difftool` sets GIT_EXTERNAL_DIFF to for the `git diff` it runs.
constexpr char DIFFTOOL_HELPER[] = "git-difftool--helper";

// The arguments of git's diff driver, the program's name not counted.
constexpr int DRIVER_ARGS = 7;

// The most text of both sides shown as a text diff: with its lines and
// the output's buffers a run takes about four times the text (225 MB for
// 53 MB), which this keeps within the tools' memory budget.
constexpr long long MOST_TEXT_SHOWN = 48ll << 20;

long long size_of(const char *name)
{
    struct stat about;
    return stat(name, &about) == 0 && S_ISREG(about.st_mode) ? static_cast<long long>(about.st_size) : 0;
}

// The whole of a file, "" for one that cannot be read (the reader has
// said why).
std::string contents(const char *name)
{
    std::string text;
    std::FILE *file = std::fopen(name, "rb");
    if (!file)
        return text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

// git's name of a side in the diff: a/PATH or b/PATH, or /dev/null for a
// file added or removed.
std::string side_name(const char *prefix, const char *path, const char *file)
{
    return std::strcmp(file, "/dev/null") == 0 ? std::string("/dev/null") : std::string(prefix) + printable(path);
}

}  // namespace

bool run_by_difftool()
{
    const char *external = std::getenv("GIT_EXTERNAL_DIFF");
    return external && std::strcmp(external, DIFFTOOL_HELPER) == 0;
}

void hand_over_to_difftool(char **argv)
{
    std::vector<char *> args;
    char git[] = "git", helper[] = "difftool--helper";
    args.push_back(git);
    args.push_back(helper);
    for (int i = 1; i <= DRIVER_ARGS && argv[i]; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(stdout);
    execvp("git", args.data());
}

git_reading read_for_git(const char *path, const char *new_path, const char *old_name, const char *new_name,
                         tile_file &old_file, tile_file &new_file, std::FILE *out, diagnostics &warnings)
{
    // The reader's messages are kept rather than shown: the caller shows
    // them, or only the first. The new side is read once the old one has
    // read, or at the same time where they are large.
    std::string messages, new_messages;
    both_read read = {false, false};
    if (worth_reading_at_once({old_name, new_name})) {
        read = read_tile_files_at_once(old_name, old_file, messages, new_name, new_file, new_messages);
    } else {
        kept_diagnostics old_kept, new_kept;
        read.first = read_tile_file(old_name, old_file, old_kept);
        read.second = read.first && read_tile_file(new_name, new_file, new_kept);
        messages = old_kept.take();
        new_messages = new_kept.take();
    }
    if (read.first) {
        // The old side's messages are warnings: they show as ever.
        warnings.warn(messages);
        messages.swap(new_messages);
        if (read.second) {
            warnings.warn(messages);
            return {git_sides::tiles, status()};
        }
    }
    const std::size_t end = messages.find('\n');
    std::fprintf(out, "%s does not read as tile text: showing the text diff\n%s", printable(path).c_str(),
                 messages.substr(0, end == std::string::npos ? messages.size() : end + 1).c_str());
    // The tiles read are no longer wanted: their room goes to the text.
    old_file = {};
    new_file = {};
    const long long text = size_of(old_name) + size_of(new_name);
    if (text > MOST_TEXT_SHOWN) {
        std::fprintf(out, "the two sides hold %lld MiB of text, more than %lld: not shown\n", text >> 20,
                     MOST_TEXT_SHOWN >> 20);
        // A failed write here has always ended the run without a message.
        if (std::fflush(out) != 0 || std::ferror(out))
            return {git_sides::trouble, status::failure_with(1, "")};
        return {git_sides::text_diff, status()};
    }
    if (!write_text_diff(out, side_name("a/", path, old_name), side_name("b/", new_path, new_name),
                         contents(old_name), contents(new_name)))
        return {git_sides::trouble, status::failure(MSG_ERROR_WRITING_STANDARD_OUTPUT)};
    return {git_sides::text_diff, status()};
}

std::string difftool_page(const char *path)
{
    const char *temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/tilediff-XXXXXX";
    if (!mkdtemp(&folder[0]))
        return "";
    const char *slash = std::strrchr(path, '/');
    return folder + "/" + (slash ? slash + 1 : path) + ".html";
}

bool open_page(const std::string &page)
{
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland))
        return false;
    std::vector<char> name(page.begin(), page.end());
    name.push_back('\0');
    char opener[] = "xdg-open";
    char *args[] = {opener, name.data(), nullptr};
    pid_t child;
    if (posix_spawnp(&child, opener, nullptr, nullptr, args, environ) != 0)
        return false;
    int status;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
