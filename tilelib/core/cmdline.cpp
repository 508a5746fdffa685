/*
 * Reads a tool's command line and reports what it finds as values, leaving the printing to
 * print_answer. A tool's lone `--help` or `--version` becomes a string that is written and
 * flushed, with a failed write turned into an exit status. Other command lines go through a table
 * of rules that yields the options, the first operand or the first error.
 */
#include "cmdline.h"
#include "messages.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// The project's version, from CMake's project() (see CMakeLists.txt).
#ifndef TILES_VERSION
#error "TILES_VERSION must be defined by the build"
#endif
constexpr const char version[] = TILES_VERSION;

}  // namespace

bool has_extension(const char *name, const char *extension)
{
    const std::size_t length = std::strlen(name), ext = std::strlen(extension);
    if (length < ext)
        return false;
    // Only the name is folded to lower case, so an `extension` with a capital never matches. The
    // cast keeps bytes above 127 from reaching tolower as negative values.
    for (std::size_t i = 0; i < ext; i++)
        if (std::tolower(static_cast<unsigned char>(name[length - ext + i])) != extension[i])
            return false;
    return true;
}

bool standard_answer(int argc, char *const *argv, const char *name, const char *help, std::string &answer)
{
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0)
        answer = help;
    else if (std::strcmp(argv[1], "--version") == 0)
        answer = std::string(name) + " " + version + "\n";
    else
        return false;
    return true;
}

status standard_output_flushed(std::FILE *out)
{
    // The flush reports a failure in what was still buffered; the stream's error flag catches one
    // from an earlier write.
    if (std::fflush(out) != 0 || std::ferror(out))
        return status::failure(MSG_ERROR_WRITING_STANDARD_OUTPUT);
    return status();
}

int print_answer(std::FILE *out, std::FILE *err, const std::string &answer, int trouble)
{
    std::fwrite(answer.data(), 1, answer.size(), out);
    const status written = standard_output_flushed(out);
    if (!written) {
        std::fputs(written.message().c_str(), err);
        return trouble;
    }
    return 0;
}

parsed_options parse_options(int argc, char *const *argv, const std::vector<option_rule> &table)
{
    parsed_options parsed;
    // Options read before the error stay in the result.
    const auto fail = [&parsed](option_error error, int index, char letter) {
        parsed.error = error;
        parsed.error_index = index;
        parsed.error_letter = letter;
        return parsed;
    };
    int i = 1;
    for (; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            break;
        if (std::strcmp(arg, "--") == 0) {
            i++;
            break;
        }
        // "--help" among other arguments is no option: it is answered alone.
        if (arg[1] == '-') {
            const option_rule *rule = nullptr;
            for (const option_rule &candidate : table)
                if (candidate.word && std::strcmp(candidate.word, arg + 2) == 0)
                    rule = &candidate;
            if (!rule)
                return fail(option_error::unknown, i, 0);
            parsed.options.push_back({0, nullptr, rule->word});
            continue;
        }
        // Walks letters sharing one argument: with a and b plain and w taking a value, "-abw8"
        // gives a, b, then w with the value "8".
        for (const char *letter = arg + 1; *letter != '\0'; letter++) {
            const option_rule *rule = nullptr;
            for (const option_rule &candidate : table)
                if (candidate.letter != 0 && candidate.letter == *letter)
                    rule = &candidate;
            if (!rule)
                return fail(option_error::unknown, i, *letter);
            if (!rule->takes_value) {
                parsed.options.push_back({*letter, nullptr});
                continue;
            }
            if (letter[1] != '\0') {
                parsed.options.push_back({*letter, letter + 1});
            } else if (i + 1 < argc) {
                // Steps over the value, so the outer loop does not read it as an option or
                // operand.
                parsed.options.push_back({*letter, argv[++i]});
            } else {
                return fail(option_error::missing_value, i, *letter);
            }
            // The rest of the argument was the value, so no more letters are read from it.
            break;
        }
    }
    parsed.first_operand = i;
    return parsed;
}

bool parse_colour(const char *text, pixel &colour)
{
    // Held here until the whole text has passed, so that a refusal leaves `colour` untouched.
    unsigned char parts[3];
    for (int k = 0; k < 3; k++) {
        if (k > 0 && *text++ != ',')
            return false;
        if (*text < '0' || *text > '9')
            return false;
        // Leading zeros are accepted: "007" reads as 7. For "99999" the value stops at 999 while
        // the remaining digits are still consumed.
        int value = 0;
        // Saturates past 255 instead of overflowing: refused all the same.
        for (; *text >= '0' && *text <= '9'; text++)
            value = value > 255 ? value : value * 10 + (*text - '0');
        if (value > 255)
            return false;
        parts[k] = static_cast<unsigned char>(value);
    }
    if (*text != '\0')
        return false;
    colour = {parts[0], parts[1], parts[2]};
    return true;
}
