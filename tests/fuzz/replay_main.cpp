// Replays fuzz inputs through LLVMFuzzerTestOneInput where libFuzzer is not available (g++).
//
//   tavrin_fuzz_replay [--timeout SECONDS] [--max-rss-mb MB] PATH...
//
// Every regular file under each PATH runs in a child process of its own with standard output
// and standard error on /dev/null and a pipe, so that a crash, a sanitizer report, a hang or a
// memory blow-up is pinned to the input that caused it. The last part of the child's standard
// error (where a sanitizer report ends up) is shown for a failing input.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Called in the child process only. Its return value is not looked at: an input fails by the way
// its process ends, by its running time or by its peak memory.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTailBytes = 12000;

struct Limits {
    double timeoutSeconds = 60;
    // Kept in KiB because Linux gives ru_maxrss in that unit: 512 * 1024 is 512 MiB.
    long maxRssKiB = 512 * 1024;
};

// Never returns, so the child cannot fall back into the parent's loop over the inputs. Statuses
// 125 (no redirection) and 124 (input not opened) reach the parent as ordinary failures.
[[noreturn]] void RunChild(const fs::path& input, int errorPipe)
{
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0 || dup2(errorPipe, STDERR_FILENO) < 0)
        _exit(125);
    close(devNull);
    close(errorPipe);
    std::ifstream in(input, std::ios::binary);
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open leaves failbit set without eofbit. Without this test it would run
    // as an empty input and could pass.
    if (!in.eof() && in.fail())
        _exit(124);
    LLVMFuzzerTestOneInput(data.data(), data.size());
    _exit(0);
}

struct Outcome {
    bool timedOut = false;
    // The raw word from wait4, to be read with the WIF macros and not as an exit code.
    int status = 0;
    long maxRssKiB = 0;
    double seconds = 0;
    std::string errorTail;
};

// Keeps only the end of the child's standard error: its log is large, the report is last.
void KeepTail(std::string& tail, const char* bytes, std::size_t count)
{
    tail.append(bytes, count);
    // Cutting only past twice the limit saves moving the text on each read: 20000 bytes plus 5000
    // make 25000, over 24000, so the first 13000 go and 12000 stay.
    if (tail.size() > 2 * kTailBytes)
        tail.erase(0, tail.size() - kTailBytes);
}

// Forks a child for the input, drains its standard error until end of file or the deadline, then
// reaps it. Draining while it runs matters: a child with a long log would otherwise block on a
// full pipe and look like a hang.
Outcome RunOne(const fs::path& input, const Limits& limits)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(2);
    }
    // fork copies unwritten stdio buffers, so they are emptied first and the child holds none of
    // the parent's report.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (pid == 0) {
        close(fds[0]);
        RunChild(input, fds[1]);
    }
    // The parent must give up its own write end, or read would never see end of file after the
    // child is gone.
    close(fds[1]);

    Outcome outcome;
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limits.timeoutSeconds));
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most one second at a time, which also keeps a long time-out within the range of
        // int. A wait that ends with nothing to read goes back to the deadline test.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the child has closed its standard error: it is ending
        KeepTail(outcome.errorTail, buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);

    int status = 0;
    rusage usage{};
    // Reaps the killed child too, so no zombie stays behind. wait4 gives the usage of this one
    // child, where RUSAGE_CHILDREN would give the largest of all so far.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.status = status;
    outcome.maxRssKiB = usage.ru_maxrss;
    if (outcome.errorTail.size() > kTailBytes)
        outcome.errorTail.erase(0, outcome.errorTail.size() - kTailBytes);
    return outcome;
}

// An empty string means that the input passed. The time-out is tested first because the SIGKILL
// sent for it would otherwise be reported as a death by signal. Memory comes last, and a peak
// equal to the bound still passes.
std::string Failure(const Outcome& o, const Limits& limits)
{
    if (o.timedOut) {
        char text[64];
        std::snprintf(text, sizeof text, "did not end within %g s", limits.timeoutSeconds);
        return text;
    }
    if (WIFSIGNALED(o.status))
        return std::string("died of ") + strsignal(WTERMSIG(o.status));
    if (WIFEXITED(o.status) && WEXITSTATUS(o.status) != 0)
        return "exited with status " + std::to_string(WEXITSTATUS(o.status));
    if (o.maxRssKiB > limits.maxRssKiB)
        return "peak memory " + std::to_string(o.maxRssKiB / 1024) + " MiB, over the " +
               std::to_string(limits.maxRssKiB / 1024) + " MiB bound";
    return {};
}

// Names starting with a dot are skipped only while walking a directory; such a file named directly
// is run. Sorting makes the order of runs repeatable, and a file reached by two paths runs twice.
std::vector<fs::path> Inputs(const std::vector<std::string>& paths)
{
    std::vector<fs::path> files;
    for (const auto& path : paths) {
        if (fs::is_directory(path)) {
            for (const auto& entry : fs::recursive_directory_iterator(path))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    files.push_back(entry.path());
        } else if (fs::is_regular_file(path)) {
            files.emplace_back(path);
        } else {
            std::fprintf(stderr, "no such input: %s\n", path.c_str());
            std::exit(2);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    Limits limits;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, falls through to the paths and ends the run
        // there as a missing input, unless a file has that name.
        if (arg == "--timeout" && i + 1 < argc) {
            limits.timeoutSeconds = std::atof(argv[++i]);
        } else if (arg == "--max-rss-mb" && i + 1 < argc) {
            limits.maxRssKiB = std::atol(argv[++i]) * 1024;
        } else {
            paths.push_back(arg);
        }
    }
    const auto files = Inputs(paths);
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--timeout S] [--max-rss-mb MB] PATH...\n", argv[0]);
        return 2;
    }

    int failures = 0;
    for (const auto& file : files) {
        const Outcome outcome = RunOne(file, limits);
        const std::string failure = Failure(outcome, limits);
        std::printf("%-4s %8.3f s %6ld MiB  %s%s%s\n", failure.empty() ? "ok" : "FAIL", outcome.seconds,
                    outcome.maxRssKiB / 1024, file.c_str(), failure.empty() ? "" : ": ", failure.c_str());
        if (!failure.empty()) {
            ++failures;
            std::printf("---- end of its standard error ----\n%s\n----\n", outcome.errorTail.c_str());
        }
    }
    std::printf("%zu inputs, %d failed\n", files.size(), failures);
    // 0 when all inputs passed, 1 when one or more failed; 2 is kept for wrong usage and for a
    // failing pipe2 or fork.
    return failures == 0 ? 0 : 1;
}
