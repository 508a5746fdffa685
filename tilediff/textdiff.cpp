#include "textdiff.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "lcs.h"

namespace {

constexpr std::size_t CONTEXT = 3;  // lines of context around a change, as diff -u

// The lines of a text, each with its line feed where it has one.
std::vector<std::string_view> lines_of(const std::string &text)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.emplace_back(text.data() + at, next - at);
        at = next;
    }
    return lines;
}

// One line of the diff: ' ', '-' or '+', then the line, its line feed
// supplied where the file had none.
void put_line(std::FILE *out, char mark, std::string_view line)
{
    std::fputc(mark, out);
    std::fwrite(line.data(), 1, line.size(), out);
    if (line.empty() || line.back() != '\n')
        std::fputs("\n\\ No newline at end of file\n", out);
}

// A side's range in a hunk header: "start,count", "start" for one line, and
// for none the line before it with a count of 0.
std::string range(std::size_t first, std::size_t count)
{
    if (count == 1)
        return std::to_string(first + 1);
    return std::to_string(count == 0 ? first : first + 1) + "," + std::to_string(count);
}

// A step of the edit script: a line kept, removed or added.
struct step {
    char mark;
    std::size_t old_line, new_line;  // of the line shown; the next of the other side
};

}  // namespace

bool write_text_diff(std::FILE *out, const std::string &old_name, const std::string &new_name,
                     const std::string &old_text, const std::string &new_text)
{
    const std::vector<std::string_view> a = lines_of(old_text), b = lines_of(new_text);
    std::vector<lcs_match> matches;
    // Past the cap of the search, every line is taken as changed: still a
    // true diff, only not the shortest.
    if (!longest_common_subsequence(
            a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; }, MAX_EDITS,
            matches))
        matches.clear();
    std::vector<step> script;
    std::size_t i = 0, j = 0;
    for (std::size_t m = 0; m <= matches.size(); m++) {
        const std::size_t to_i = m < matches.size() ? matches[m].old_pos : a.size();
        const std::size_t to_j = m < matches.size() ? matches[m].new_pos : b.size();
        for (; i < to_i; i++)
            script.push_back({'-', i, j});
        for (; j < to_j; j++)
            script.push_back({'+', i, j});
        if (m < matches.size())
            script.push_back({' ', i++, j++});
    }
    if (std::none_of(script.begin(), script.end(), [](const step &s) { return s.mark != ' '; }))
        return std::fflush(out) == 0 && !std::ferror(out);

    std::fprintf(out, "--- %s\n+++ %s\n", old_name.c_str(), new_name.c_str());
    // Hunks: the changes with CONTEXT lines kept on each side, joined where
    // their context would meet.
    for (std::size_t s = 0; s < script.size();) {
        if (script[s].mark == ' ') {
            s++;
            continue;
        }
        const std::size_t begin = s > CONTEXT ? s - CONTEXT : 0;
        std::size_t end = s;
        for (std::size_t kept = 0; end < script.size(); end++) {
            kept = script[end].mark == ' ' ? kept + 1 : 0;
            if (kept > 2 * CONTEXT)
                break;
        }
        // Back to CONTEXT lines after the last change.
        std::size_t last = end;
        while (last > begin && script[last - 1].mark == ' ')
            last--;
        end = std::min(script.size(), last + CONTEXT);
        std::size_t old_count = 0, new_count = 0;
        for (std::size_t k = begin; k < end; k++) {
            old_count += script[k].mark != '+';
            new_count += script[k].mark != '-';
        }
        std::fprintf(out, "@@ -%s +%s @@\n", range(script[begin].old_line, old_count).c_str(),
                     range(script[begin].new_line, new_count).c_str());
        for (std::size_t k = begin; k < end; k++)
            put_line(out, script[k].mark, script[k].mark == '+' ? b[script[k].new_line] : a[script[k].old_line]);
        s = end;
    }
    return std::fflush(out) == 0 && !std::ferror(out);
}
