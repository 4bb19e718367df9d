#pragma once

namespace platform {

// From here on a console interrupt ends the process at once with status 2,
// and a broken output does not end it.
void start();

struct PrintResult {
    int written; // in bytes
    int error;   // the system's code, or 0
};

// Formats up to 63 bytes and hands them to standard output in one write, with more writes only
// if it takes just a part. Lost output is reported here, so callers may ignore the result.
[[gnu::format(printf, 1, 2)]] PrintResult print(const char* format, ...);

// Ends the process: with status 1 if print reported lost output, otherwise with 0.
[[noreturn]] void finish();

} // namespace platform
