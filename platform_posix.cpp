#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace platform {
namespace {

constexpr int exit_interrupted = 2;

bool output_lost = false;

void on_interrupt(int /*signal*/) {
    _exit(exit_interrupted);
}

PrintResult write_all(const char* text, int length) {
    int written = 0;
    while (written < length) {
        const ssize_t taken =
            write(STDOUT_FILENO, text + written, static_cast<size_t>(length - written));
        if (taken <= 0) {
            // An output that takes nothing and names no error would keep this loop going forever.
            return {written, taken == 0 ? EIO : errno};
        }
        written += static_cast<int>(taken);
    }
    return {written, 0};
}

void report_first_loss(int error) {
    // With no output, or no reader left, nobody is waiting for the text, so nothing is lost.
    if (error == 0 || error == EBADF || error == EPIPE || output_lost) {
        return;
    }
    output_lost = true;
    std::fprintf(stderr, "point-listing: write error: %s\n", std::strerror(error));
}

} // namespace

void start() {
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGQUIT, on_interrupt);

    // These would kill the process; ignored, they become the write errors EPIPE and EFBIG.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

PrintResult print(const char* format, ...) {
    char text[64];
    std::va_list values;
    va_start(values, format);
    const int length = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);

    const bool fits = length >= 0 && length < static_cast<int>(sizeof text);
    const PrintResult result = fits ? write_all(text, length) : PrintResult{0, EOVERFLOW};
    report_first_loss(result.error);
    return result;
}

void finish() {
    _exit(output_lost ? EXIT_FAILURE : EXIT_SUCCESS);
}

} // namespace platform
