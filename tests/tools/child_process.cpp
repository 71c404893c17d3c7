/*
 * Starts a program with posix_spawn, holds the parent's ends of three pipes to it and gathers what
 * it prints. Bytes move through pump(), one round of poll that feeds standard input and drains the
 * outputs being read, so that a child which prints while it is fed does not stall both sides.
 * write(), waitForStderr(), collectFor() and finish() are loops around it with different stopping
 * rules, and they add to the same result_. A descriptor set to -1 marks a closed pipe, which is
 * how the loops learn that it has ended. finish() reaps the child, so it comes last.
 */
#include "tools/child_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tests::tools {
namespace {

void closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void makePipe(int fds[2])
{
    // Close-on-exec keeps the original descriptors out of the child; the copies made by dup2 at 0,
    // 1 and 2 do not inherit the flag and stay open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, ChildPipes pipes)
{
    // A child that stops reading must turn our writes into EPIPE, not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    int inFds[2];
    int outFds[2];
    int errFds[2];
    makePipe(inFds);
    makePipe(outFds);
    makePipe(errFds);
    if (pipes.nonBlockingStdout) {
        ::fcntl(outFds[1], F_SETFL, ::fcntl(outFds[1], F_GETFL) | O_NONBLOCK);
    }
    if (pipes.stderrPipeBytes > 0 && ::fcntl(errFds[0], F_SETPIPE_SZ, pipes.stderrPipeBytes) < 0) {
        // The destructor does not run when a constructor throws, so the pipes are closed by hand.
        for (int* fd : {&inFds[0], &inFds[1], &outFds[0], &outFds[1], &errFds[0], &errFds[1]})
            closeFd(*fd);
        throw std::runtime_error("cannot size the standard error pipe of " + argv[0]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inFds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFds[1], STDERR_FILENO);

    // The child starts with default signal dispositions and nothing blocked, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags the two signal sets above are ignored, and the child would inherit the
    // ignored SIGPIPE.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    ::close(inFds[0]);
    ::close(outFds[1]);
    ::close(errFds[1]);
    // The child's ends had to be closed in the parent first: an open copy of a write end would
    // keep reads from reaching end of file, and one of the read end would keep writes from failing
    // with EPIPE.
    in_ = inFds[1];
    outPipe_ = outFds[0];
    errPipe_ = errFds[0];
    if (rc != 0) {
        closeFd(in_);
        closeFd(outPipe_);
        closeFd(errPipe_);
        reaped_ = true;
        throw std::runtime_error("cannot start " + argv[0]);
    }
    // Non-blocking for the parent alone: the two ends of a pipe carry separate flags, so the
    // child's standard input still waits for data.
    for (const int fd : {in_, outPipe_, errPipe_}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

ChildProcess::~ChildProcess()
{
    closeFd(in_);
    closeFd(outPipe_);
    closeFd(errPipe_);
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::pump(int timeoutMs, std::span<const std::uint8_t>* pending)
{
    pollfd fds[3];
    nfds_t count = 0;
    const bool writing = pending != nullptr && !pending->empty() && in_ >= 0;
    if (writing)
        fds[count++] = {in_, POLLOUT, 0};
    if (outPipe_ >= 0 && readingStdout_)
        fds[count++] = {outPipe_, POLLIN, 0};
    if (errPipe_ >= 0 && readingStderr_)
        fds[count++] = {errPipe_, POLLIN, 0};
    // Paused outputs are not counted, so false can also mean that what is still open is not being
    // read.
    if (count == 0) {
        return false;
    }
    // A time-out and an interrupted poll both count as a round; the callers keep their own
    // deadlines.
    if (::poll(fds, count, timeoutMs) <= 0) {
        return true;
    }
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (fds[i].fd == in_) {
            const ssize_t n = ::write(in_, pending->data(), pending->size());
            if (n > 0) {
                *pending = pending->subspan(static_cast<std::size_t>(n));
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                closeFd(in_); // the child stopped reading
            }
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            if (fds[i].fd == outPipe_) {
                result_.out.insert(result_.out.end(), buffer, buffer + n);
            } else {
                result_.err.append(buffer, static_cast<std::size_t>(n));
            }
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // End of file, or a real error, retires this pipe for good.
            closeFd(fds[i].fd == outPipe_ ? outPipe_ : errPipe_);
        }
    }
    return true;
}

bool ChildProcess::write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty() && in_ >= 0) {
        pump(1000, &bytes);
    }
    return bytes.empty();
}

void ChildProcess::closeStdin() { closeFd(in_); }

void ChildProcess::closeStdout() { closeFd(outPipe_); }

bool ChildProcess::waitForStderr(std::string_view needle, std::chrono::milliseconds timeout)
{
    readingStderr_ = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Only the new part is searched each round: a filter's log runs to megabytes.
    std::size_t from = 0;
    // The search comes before the checks below, so text that arrived just before the pipe closed
    // or the time ran out is still found.
    while (result_.err.find(needle, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || errPipe_ < 0) {
            return false;
        }
        // Steps back by one byte less than the needle, in case it arrives split: with 100 bytes
        // read and a needle of 5, the next search starts at 96.
        from = result_.err.size() >= needle.size() ? result_.err.size() - needle.size() + 1 : 0;
        pump(50, nullptr);
    }
    return true;
}

void ChildProcess::collectFor(std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
        // Rounded up, since a remainder under a millisecond would become a time-out of 0 and make
        // the loop spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        if (!pump(static_cast<int>(left), nullptr)) {
            std::this_thread::sleep_until(deadline); // nothing left open to collect
        }
    }
}

bool ChildProcess::running() const
{
    if (reaped_)
        return false;
    siginfo_t info{};
    // WNOWAIT: only looks, so that finish() still reaps the child and reads its status.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

void ChildProcess::signal(int signalNumber) { ::kill(pid_, signalNumber); }

ProcessResult ChildProcess::finish(std::chrono::milliseconds timeout)
{
    // A child that reads to end of file would otherwise wait for more input and not end.
    closeStdin();
    readingStdout_ = true;
    readingStderr_ = true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Ends when both outputs reach end of file. A grandchild that inherited them keeps them open,
    // and the loop running, even after the child itself has exited.
    while (pump(100, nullptr)) {
        if (std::chrono::steady_clock::now() > deadline) {
            result_.timedOut = true;
            ::kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also hands over the child's own resource usage, the
    // source of the peak memory figure.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {}
    reaped_ = true;
    result_.maxRssKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result_.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result_.termSignal = WTERMSIG(status);
    }
    return result_;
}

ProcessResult runProcess(const std::vector<std::string>& argv, std::span<const std::uint8_t> input,
                         std::chrono::milliseconds timeout)
{
    // The time-out starts to count in finish(), once the input has been written.
    ChildProcess child(argv);
    child.write(input);
    return child.finish(timeout);
}

} // namespace tests::tools
