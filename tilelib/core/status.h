// How library calls tell their callers what went wrong. A call that can
// fail returns a `status`: ok, or failed with the whole message that the
// tool prints on standard error as it is (each line ending in a newline),
// and the exit status the tool then ends with. Warnings, which do not stop
// the work, go to the `diagnostics` the caller hands in: the tools' main
// prints them on standard error as they come, tilediff keeps them for its
// report, the second reading of a sheet drops them. The library itself
// never prints, exits or jumps.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#if defined(__GNUC__)
#define TILES_PRINTF(format_at, args_at) __attribute__((format(printf, format_at, args_at)))
#else
#define TILES_PRINTF(format_at, args_at)
#endif

class status {
public:
    status() = default;  // ok

    // A failure with its message, printf-formatted, and the exit status a
    // tool ends with on it.
    static status failure(const char *format, ...) TILES_PRINTF(1, 2);
    static status vfailure(const char *format, std::va_list args);
    static status failure_with(int exit_status, std::string message);

    bool ok() const { return exit_status_ == 0; }
    explicit operator bool() const { return ok(); }
    const std::string &message() const { return message_; }
    int exit_status() const { return exit_status_; }

private:
    int exit_status_ = 0;
    std::string message_;
};

// printf into a string.
std::string format_message(const char *format, ...) TILES_PRINTF(1, 2);
std::string vformat_message(const char *format, std::va_list args);

// Where warnings go.
class diagnostics {
public:
    virtual ~diagnostics() = default;
    virtual void warn(const std::string &message) = 0;
    void warnf(const char *format, ...) TILES_PRINTF(2, 3);
    void vwarnf(const char *format, std::va_list args);
};

// Writes each warning to a stream its owner hands in, as it comes.
class stream_diagnostics : public diagnostics {
public:
    explicit stream_diagnostics(std::FILE *stream) : stream_(stream) {}
    void warn(const std::string &message) override;

private:
    std::FILE *stream_;
};

// Keeps the warnings, in order, for the owner to show later.
class kept_diagnostics : public diagnostics {
public:
    void warn(const std::string &message) override { kept_ += message; }
    const std::string &kept() const { return kept_; }
    std::string take();

private:
    std::string kept_;
};

// Drops them: a reading whose warnings the reading before has given.
class dropped_diagnostics : public diagnostics {
public:
    void warn(const std::string &) override {}
};
