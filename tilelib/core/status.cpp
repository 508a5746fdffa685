/*
 * Builds the text of messages in printf style and carries it either in a failed status, with its
 * exit status, or to a diagnostics sink. The variadic functions hand their arguments to the
 * va_list forms, which all format through vformat_message.
 */
#include "status.h"

#include <utility>

std::string vformat_message(const char *format, std::va_list args)
{
    // Measuring uses up an argument list, so it runs on a copy and leaves `args` for the real
    // formatting.
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0)
        return std::string();
    // One byte more for the terminator vsnprintf writes, cut off again below: "abc" takes 4 bytes,
    // then shrinks to 3.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string format_message(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = vformat_message(format, args);
    va_end(args);
    return text;
}

status status::vfailure(const char *format, std::va_list args)
{
    return failure_with(1, vformat_message(format, args));
}

status status::failure(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    status failed = vfailure(format, args);
    va_end(args);
    return failed;
}

status status::failure_with(int exit_status, std::string message)
{
    status failed;
    failed.exit_status_ = exit_status == 0 ? 1 : exit_status;  // a failure never reads as success
    failed.message_ = std::move(message);
    return failed;
}

void diagnostics::vwarnf(const char *format, std::va_list args) { warn(vformat_message(format, args)); }

void diagnostics::warnf(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    vwarnf(format, args);
    va_end(args);
}

void stream_diagnostics::warn(const std::string &message)
{
    std::fwrite(message.data(), 1, message.size(), stream_);
}

std::string kept_diagnostics::take()
{
    // The swap leaves `kept_` empty, so a second take does not return the same messages.
    std::string taken;
    taken.swap(kept_);
    return taken;
}
