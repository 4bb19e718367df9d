#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

using Strings = std::vector<std::string>;

// Owns a file descriptor, and throws if the call that should have made it failed.
class Fd {
public:
    explicit Fd(int fd);
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }

    [[nodiscard]] int get() const { return fd_; }
    void close();

private:
    int fd_;
};

struct Channel {
    Fd reader;
    Fd writer;

    // Closes the writer and reads to the end.
    std::string drain();
};

Channel make_pipe();
// Each read gives exactly what one write carried.
Channel make_packet_socket();

// One string for each read, up to the end of the file.
Strings read_pieces(const Fd& from);
std::string join(const Strings& pieces);

struct Launch {
    int output = -1; // -1 leaves standard output closed
    Strings arguments{};
    bool traced = false;
    std::string fault{};             // strace's injection into write, for a traced run
    std::function<void()> prepare{}; // runs in the child, just before the program
};

struct Outcome {
    std::string ending; // "exit N" or "signal N"
    std::string errors; // all of standard error
    Strings attempts;   // what each write offered to standard output, for a traced run
};

// The real executable, running in a child process.
class Program {
public:
    explicit Program(const Launch& launch);

    // For an untraced run only.
    void signal_once_blocked(int signal) const;
    Outcome wait();

private:
    Channel errors_ = make_pipe();
    Channel trace_ = make_pipe();
    pid_t pid_;
};

inline Outcome run(const Launch& launch) {
    return Program(launch).wait();
}
