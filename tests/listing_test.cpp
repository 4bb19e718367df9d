/*
 * Runs the real program in a child process and checks its bytes, write boundaries, ending and
 * error text with working and failing outputs. The tests pass an output through a Launch and
 * compare the Outcome with what they expect. The output is drained after the run, because drain
 * closes the writer that the child must inherit. Traced runs also show what was offered to write,
 * which can differ from what arrived.
 */
#include "program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// One pass over the five points takes 7 + 7 + 9 + 9 + 9 = 41 bytes, so two passes make 82.
const std::string listing = "(4, 6) (0, 0) (-7, 11) (15, 17) (14, -8) "
                            "(4, 6) (0, 0) (-7, 11) (15, 17) (14, -8) ";
const Strings groups = {"(4, 6) ", "(0, 0) ", "(-7, 11) ", "(15, 17) ", "(14, -8) ",
                        "(4, 6) ", "(0, 0) ", "(-7, 11) ", "(15, 17) ", "(14, -8) "};

void expect_quiet(const Outcome& outcome, const std::string& ending) {
    EXPECT_EQ(outcome.ending, ending);
    EXPECT_EQ(outcome.errors, "");
}

void expect_reported(const Outcome& outcome, int error) {
    EXPECT_EQ(outcome.ending, "exit 1");
    EXPECT_EQ(outcome.errors,
              std::string("point-listing: write error: ") + std::strerror(error) + "\n");
}

// Leaves room for exactly the first two groups, and returns what it wrote.
std::string nearly_fill(const Channel& pipe) {
    // The kernel rounds the requested single byte up to its smallest pipe size and returns that.
    // With 4096 bytes the filler is 4096 - 7 - 7 = 4082, and the 9-byte third group finds no room.
    const int capacity = fcntl(pipe.writer.get(), F_SETPIPE_SZ, 1);
    std::string filler(static_cast<size_t>(capacity) - groups[0].size() - groups[1].size(), '.');
    EXPECT_EQ(write(pipe.writer.get(), filler.data(), filler.size()), std::ssize(filler));
    return filler;
}

TEST(Listing, IsExactly82BytesWithNoLineBreak) {
    Channel pipe = make_pipe();
    expect_quiet(run({.output = pipe.writer.get()}), "exit 0");
    const std::string output = pipe.drain();
    EXPECT_EQ(output, listing);
    EXPECT_EQ(output.size(), 82U);
}

TEST(Listing, ArrivesAsOneWriteForEachGroup) {
    Channel socket = make_packet_socket();
    expect_quiet(run({.output = socket.writer.get()}), "exit 0");
    socket.writer.close();
    EXPECT_EQ(read_pieces(socket.reader), groups);
}

TEST(Listing, IgnoresArgumentsAndEnvironmentAndLeavesInputUnread) {
    Channel input = make_pipe();
    ASSERT_EQ(write(input.writer.get(), "1 2\n", 4), 4);
    input.writer.close();
    const auto surround = [&] {
        dup2(input.reader.get(), STDIN_FILENO);
        setenv("LC_ALL", "ru_RU.UTF-8", 1);
        setenv("COLUMNS", "10", 1);
    };

    for (const Strings& arguments : {Strings{"--help"}, {"--version"}, {"%s%n", "", "3"}}) {
        SCOPED_TRACE(arguments[0]);
        Channel pipe = make_pipe();
        expect_quiet(
            run({.output = pipe.writer.get(), .arguments = arguments, .prepare = surround}),
            "exit 0");
        EXPECT_EQ(pipe.drain(), listing);
    }
    // Checked after all three runs, which share this one pipe, so a read by any of them would
    // leave bytes missing.
    EXPECT_EQ(input.drain(), "1 2\n");
}

TEST(NobodyReading, EveryGroupIsStillTriedAndTheRunSucceedsQuietly) {
    const Fd read_only(open("/dev/null", O_RDONLY | O_CLOEXEC));
    Channel abandoned = make_pipe();
    abandoned.reader.close();

    // The first two outputs fail with EBADF and the last with EPIPE, the two errors that print
    // returns but does not count as lost output.
    for (const auto& [name, output] : {std::pair{"closed", -1},
                                       {"not open for writing", read_only.get()},
                                       {"reader gone", abandoned.writer.get()}}) {
        SCOPED_TRACE(name);
        const Outcome outcome = run({.output = output, .traced = true});
        expect_quiet(outcome, "exit 0");
        EXPECT_EQ(outcome.attempts, groups);
    }
}

TEST(ShortWrite, TheRestOfTheGroupIsWrittenBeforeTheNext) {
    const Channel pipe = make_pipe();
    // The third and fourth writes are not carried out but claim 2 bytes each: "(-7, 11) " leaves
    // "7, 11) ", which leaves " 11) " for the fifth write, a real one.
    const Outcome outcome =
        run({.output = pipe.writer.get(), .traced = true, .fault = "retval=2:when=3..4"});
    expect_quiet(outcome, "exit 0");
    Strings expected = groups;
    expected.insert(expected.begin() + 3, {"7, 11) ", " 11) "});
    EXPECT_EQ(outcome.attempts, expected);
}

TEST(LostOutput, AFullDiskIsReportedOnceAndEveryGroupIsTriedOnce) {
    const Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    const Outcome outcome = run({.output = full.get(), .traced = true});
    expect_reported(outcome, ENOSPC);
    EXPECT_EQ(outcome.attempts, groups);
}

TEST(LostOutput, OneFailedWriteFailsTheRunAndCostsOnlyItsOwnGroup) {
    for (const std::string fault : {"error=EIO", "retval=0"}) {
        SCOPED_TRACE(fault);
        Channel pipe = make_pipe();
        expect_reported(
            run({.output = pipe.writer.get(), .traced = true, .fault = fault + ":when=1"}), EIO);
        EXPECT_EQ(pipe.drain(), listing.substr(groups[0].size()));
    }
}

TEST(LostOutput, TheFirstErrorThatLosesOutputIsTheOneReported) {
    const Fd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    // Every write after the first fails with ENOSPC. An EIO before them is reported and silences
    // them, while EPIPE does not count as a loss, so the ENOSPC that follows is reported.
    for (const auto& [first, reported] :
         {std::pair{"error=EIO:when=1", EIO}, {"error=EPIPE:when=1", ENOSPC}}) {
        SCOPED_TRACE(first);
        expect_reported(run({.output = full.get(), .traced = true, .fault = first}), reported);
    }
}

TEST(LostOutput, AFileSizeLimitIsReportedEvenIfOnlyTheLastByteIsCut) {
    const Fd file(memfd_create("listing", MFD_CLOEXEC));
    // The last group starts at byte 73, so its first write takes 8 of 9 bytes, and the retry for
    // the final byte fails with EFBIG.
    const rlimit limit{81, 81};
    expect_reported(
        run({.output = file.get(), .prepare = [&] { setrlimit(RLIMIT_FSIZE, &limit); }}), EFBIG);
    // The child's descriptor shares its file offset with this one, which therefore stands at the
    // end of the output.
    lseek(file.get(), 0, SEEK_SET);
    EXPECT_EQ(join(read_pieces(file)), listing.substr(0, 81));
}

TEST(LostOutput, AFullNonBlockingPipeIsReportedAndNotWaitedFor) {
    Channel pipe = make_pipe();
    const std::string filler = nearly_fill(pipe);
    // The flag belongs to the open pipe end, so the child's duplicate has it too.
    fcntl(pipe.writer.get(), F_SETFL, O_NONBLOCK);
    const Outcome outcome = run({.output = pipe.writer.get(), .traced = true});
    expect_reported(outcome, EAGAIN);
    EXPECT_EQ(outcome.attempts, groups);
    EXPECT_EQ(pipe.drain().substr(filler.size()), "(4, 6) (0, 0) ");
}

TEST(Signals, AnInterruptInMidListingKeepsWhatWasWrittenAndExitsWith2) {
    for (const std::string fault : {"signal=SIGINT", "signal=SIGQUIT"}) {
        SCOPED_TRACE(fault);
        Channel pipe = make_pipe();
        // The signal comes with the sixth write, which still completes, so six groups remain.
        expect_quiet(run({.output = pipe.writer.get(), .traced = true, .fault = fault + ":when=6"}),
                     "exit 2");
        EXPECT_EQ(pipe.drain(), "(4, 6) (0, 0) (-7, 11) (15, 17) (14, -8) (4, 6) ");
    }
}

TEST(Signals, ABlockedWriteDoesNotDelayAnInterruptAHangupOrATermination) {
    // The program handles SIGINT and SIGQUIT by exiting with 2; SIGHUP and SIGTERM keep their
    // default action and kill it.
    for (const auto& [signal, ending] : {std::pair<int, std::string>{SIGINT, "exit 2"},
                                         {SIGQUIT, "exit 2"},
                                         {SIGHUP, "signal " + std::to_string(SIGHUP)},
                                         {SIGTERM, "signal " + std::to_string(SIGTERM)}}) {
        SCOPED_TRACE(strsignal(signal));
        Channel pipe = make_pipe();
        const std::string filler = nearly_fill(pipe);
        Program program({.output = pipe.writer.get()});
        program.signal_once_blocked(signal);
        // The pipe must stay full until the program has ended, since draining it earlier would let
        // the third group through.
        expect_quiet(program.wait(), ending);
        EXPECT_EQ(pipe.drain().substr(filler.size()), "(4, 6) (0, 0) ");
    }
}

} // namespace
