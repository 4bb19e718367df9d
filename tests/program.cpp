/*
 * Starts the program in a child process, directly or under strace, and collects how it ended, its
 * standard error and its attempted writes. The Program constructor forks and execs; wait reads the
 * trace and error pipes to their end and then reaps the child. Call wait once, and after any
 * signal_once_blocked, which needs a child not yet reaped. System calls wrapped in checked throw
 * with errno when they fail.
 */
#include "program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

template <typename Result> Result checked(Result result, const char* what) {
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

Strings command_for(const Launch& launch, const Fd& trace) {
    Strings command;
    if (launch.traced) {
        command = {"strace", "--trace=write", "--output=/dev/fd/" + std::to_string(trace.get())};
        if (!launch.fault.empty()) {
            command.push_back("--inject=write:" + launch.fault);
        }
    }
    command.emplace_back(PROGRAM_PATH);
    command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
    return command;
}

// Signals that the test runner ignores or blocks would otherwise be so for the program too.
void reset_signals() {
    for (int number = 1; number < NSIG; ++number) {
        std::signal(number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// A trace line such as write(1, "(4, 6) ", 7) = 7 yields "(4, 6) ". Matching descriptor 1 keeps
// out the report written to standard error.
Strings attempts_in(const std::string& trace) {
    const std::string opening = "write(1, \"";
    Strings attempts;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(opening)) {
            attempts.push_back(line.substr(opening.size(), line.rfind('"') - opening.size()));
        }
    }
    return attempts;
}

// The state letter follows the last ')' and a space; the program's name, which stands before it,
// may contain brackets itself.
char state_of(pid_t pid) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    return stat.at(stat.rfind(')') + 2);
}

} // namespace

Fd::Fd(int fd) : fd_(checked(fd, "open")) {}

void Fd::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Marks the descriptor as gone, so the destructor cannot close a number that has since
        // been reused.
        fd_ = -1;
    }
}

std::string Channel::drain() {
    // While this process still holds a writer, the reader would never reach its end.
    writer.close();
    return join(read_pieces(reader));
}

Channel make_pipe() {
    int ends[2];
    checked(pipe2(ends, O_CLOEXEC), "pipe2");
    return {Fd(ends[0]), Fd(ends[1])};
}

Channel make_packet_socket() {
    int ends[2];
    checked(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), "socketpair");
    return {Fd(ends[0]), Fd(ends[1])};
}

Strings read_pieces(const Fd& from) {
    Strings pieces;
    char buffer[4096];
    while (const ssize_t count = checked(read(from.get(), buffer, sizeof buffer), "read")) {
        pieces.emplace_back(buffer, static_cast<size_t>(count));
    }
    return pieces;
}

std::string join(const Strings& pieces) {
    return std::accumulate(pieces.begin(), pieces.end(), std::string());
}

// pid_ is the last member, so both pipes exist before the fork and parent and child share them.
Program::Program(const Launch& launch) : pid_(checked(fork(), "fork")) {
    if (pid_ != 0) {
        return;
    }
    reset_signals();
    // The alarm outlives exec, so a program that hangs fails its test and is not left behind.
    alarm(10);

    dup2(errors_.writer.get(), STDERR_FILENO);
    // Clears close-on-exec, without which strace could not open its /dev/fd path.
    fcntl(trace_.writer.get(), F_SETFD, 0);
    if (launch.output < 0) {
        close(STDOUT_FILENO);
    } else {
        dup2(launch.output, STDOUT_FILENO);
    }
    if (launch.prepare) {
        launch.prepare();
    }

    Strings command = command_for(launch, trace_.writer);
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::perror(argv[0]);
    // Skips the exit handlers and buffered output copied from the test runner.
    _exit(127);
}

void Program::signal_once_blocked(int signal) const {
    // Only a blocked write puts the program to sleep (S); Z means that it ended without one.
    for (char state = 0; state != 'S' && state != 'Z'; state = state_of(pid_)) {
        std::this_thread::yield();
    }
    checked(kill(pid_, signal), "kill");
}

Outcome Program::wait() {
    // Emptying the pipe before waitpid keeps a long trace from filling it and stalling the child.
    const Strings attempts = attempts_in(trace_.drain());
    const std::string errors = errors_.drain();
    int status = 0;
    checked(waitpid(pid_, &status, 0), "waitpid");
    const std::string ending = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status));
    return {ending, errors, attempts};
}
