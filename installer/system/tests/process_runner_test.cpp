// Child processes awaited on the event loop: outcomes, output channels, start failures and the
// time limit, with real programs.

#include "system/process_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace installer::system {

using namespace std::chrono_literals;

namespace {

// Runs real programs through runProcess and checks the ProcessResult field by field. `run` blocks
// on the coroutine while the event loop turns, which is why main creates the QCoreApplication
// first; `shell` wraps a script as a request without a time limit, and the test of the limit adds
// one.
ProcessResult run(ProcessRequest request) { return QCoro::waitFor(runProcess(std::move(request))); }

ProcessRequest shell(const QString& script, ProcessRequest::Output output = ProcessRequest::Output::separate)
{
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, output, std::nullopt};
}

} // namespace

TEST(ProcessRunner, KeepsStatusAndBothChannelsApart)
{
    const ProcessResult result = run(shell(QStringLiteral("printf out; printf err >&2; exit 3")));
    EXPECT_TRUE(result.started);
    // An exit status other than 0 is a failure but not a crash.
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "out");
    EXPECT_EQ(result.standardError, "err");
}

TEST(ProcessRunner, MergesBothChannelsInOrder)
{
    const ProcessResult result =
        run(shell(QStringLiteral("echo one; echo two >&2; echo three"), ProcessRequest::Output::merged));
    EXPECT_TRUE(result.succeeded());
    // The order across channels holds because both write to the same pipe; two pipes would lose
    // it.
    EXPECT_EQ(result.standardOutput, "one\ntwo\nthree\n");
    EXPECT_TRUE(result.standardError.isEmpty());
}

TEST(ProcessRunner, ReadsOutputLargerThanAPipeWhileTheProcessRuns)
{
    // One MiB per channel is far more than a Linux pipe holds, so the program would block forever
    // if either channel were read only after its end.
    const ProcessResult result = run(shell(QStringLiteral("head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2")));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput.size(), 1048576);
    EXPECT_EQ(result.standardError.size(), 1048576);
}

TEST(ProcessRunner, AMissingProgramIsReportedAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result = run({QStringLiteral("/nonexistent/tool"), {}, {}, 10s});
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.startError.isEmpty());
    EXPECT_FALSE(result.succeeded());
    // Well below the 10 s limit, so the result came from the failed start and not from the limit
    // running out.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(ProcessRunner, KillsAProcessAtItsTimeLimit)
{
    QElapsedTimer clock;
    clock.start();
    ProcessRequest request = shell(QStringLiteral("echo begun; exec sleep 30"));
    request.timeLimit = 300ms;
    const ProcessResult result = run(request);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    // What was written before the kill is kept, so a caller has to look at timedOut before using
    // it.
    EXPECT_EQ(result.standardOutput, "begun\n");
    EXPECT_LT(clock.elapsed(), 5000);
}

} // namespace installer::system

int main(int argc, char** argv)
{
    using namespace installer::system;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
