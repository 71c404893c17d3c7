// Runs a program as a child process with its standard input, output and error on pipes, for
// process tests. The child never outlives its ChildProcess: the destructor kills and reaps it.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tests::tools {

struct ProcessResult {
    int exitStatus = -1; // -1 when the child did not exit normally
    int termSignal = 0;  // the signal that ended it, 0 when it exited
    bool timedOut = false;
    long maxRssKilobytes = 0;
    std::vector<std::uint8_t> out;
    std::string err;
};

struct ChildPipes {
    // The child's standard output is non-blocking: a full pipe makes its writes fail with
    // EAGAIN instead of waiting.
    bool nonBlockingStdout = false;
    // The pipe of the child's standard error holds this many bytes (a memory page at least; 0
    // leaves the system's size), so that an unread log stops the child soon. Set before the
    // child starts: a pipe that already holds more cannot be shrunk.
    int stderrPipeBytes = 0;
};

class ChildProcess {
public:
    // argv[0] is the program path; it is also what the child sees as its name. Throws
    // std::runtime_error when the child cannot be started or its pipes made as asked.
    explicit ChildProcess(const std::vector<std::string>& argv, ChildPipes pipes = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes all bytes to the child's standard input, collecting its output meanwhile.
    // False when the child stopped reading.
    bool write(std::span<const std::uint8_t> bytes);
    void closeStdin();
    // Closes the parent's end of the child's standard output: the child's writes then fail with EPIPE.
    void closeStdout();
    // While false, the child's standard output is left unread: once the pipe is full, the
    // child's writes wait. Reading starts again at the next collection.
    void setReadingStdout(bool reading) { readingStdout_ = reading; }
    // The same for standard error: the child's log writes wait once its pipe is full.
    // waitForStderr() and finish() read it again.
    void setReadingStderr(bool reading) { readingStderr_ = reading; }
    // Collects output for `duration` (standard output only while it is being read).
    void collectFor(std::chrono::milliseconds duration);
    // True while the child has not ended (it is not reaped: finish() still reports it).
    bool running() const;
    // Collects output until standard error holds `needle`; false on time-out or when the child ends first.
    bool waitForStderr(std::string_view needle, std::chrono::milliseconds timeout);
    void signal(int signalNumber);
    // Closes standard input, collects everything (standard output read again) until the
    // child ends, and reaps it. A child
    // still running at the time-out is killed (timedOut set).
    ProcessResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    pid_t pid() const { return pid_; }
    const std::vector<std::uint8_t>& out() const { return result_.out; }
    const std::string& err() const { return result_.err; }

private:
    // One round of poll over the open pipes; false when nothing is left open.
    bool pump(int timeoutMs, std::span<const std::uint8_t>* pending);

    pid_t pid_ = -1;
    int in_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
    bool reaped_ = false;
    bool readingStdout_ = true;
    bool readingStderr_ = true;
    ProcessResult result_;
};

// Runs the program to its end with `input` on standard input.
ProcessResult runProcess(const std::vector<std::string>& argv, std::span<const std::uint8_t> input = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace tests::tools