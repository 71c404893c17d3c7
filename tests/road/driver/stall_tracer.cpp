/*
 * Watches the main thread's event loop from a second thread and records where and how each stall
 * spent its time. beat() stores the time of the loop's latest turn; sample() polls it and, when it
 * is too old, has mainThreadStack() interrupt the main thread with a signal, whose handler fills a
 * static buffer. A stall is written down once the next beat arrives, as its length is known only
 * then. The list of stalls is shared under a mutex, the other changing values through atomics. The
 * tracer must be constructed on the thread it is to watch, because the constructor takes the
 * calling thread's ids.
 */
#include "road/driver/stall_tracer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <deque>
#include <dlfcn.h>
#include <execinfo.h>
#include <fstream>
#include <map>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace tests::road {

namespace {

using namespace std::chrono_literals;

constexpr int heartbeatIntervalMs = 5;
constexpr auto samplingInterval = 10ms;
// A long stall is sampled again this often, so that a change of cause shows.
constexpr std::int64_t resampleNs = 250'000'000;
constexpr int maxStacksPerStall = 4;
constexpr int maxFrames = 48;

// The signal handler's side: the frames of the interrupted main thread.
void* capturedFrames[maxFrames];
// -1 means that no capture has arrived yet. The handler stores the count last, with release order,
// so a reader that sees it through an acquire load also sees the frames. The buffer is static
// because a signal handler is given no object, so only one capture may be under way at a time.
std::atomic<int> capturedCount{-1};

void captureStack(int)
{
    const int count = ::backtrace(capturedFrames, maxFrames);
    capturedCount.store(count, std::memory_order_release);
}

// A function, since SIGRTMIN is a value the C library supplies at run time.
int stackSignal() { return SIGRTMIN + 5; }

std::int64_t nanosecondsSince(const QElapsedTimer& clock) { return clock.nsecsElapsed(); }

// Names for the frames: the dynamic symbol where there is one, otherwise the debug information
// of the program or library (addr2line), otherwise the module and offset.
std::vector<std::string> symbolize(const std::vector<void*>& frames)
{
    std::vector<std::string> names(frames.size());
    std::map<std::string, std::vector<std::pair<std::size_t, std::uintptr_t>>> unnamed; // module -> (frame, offset)
    // Frame 0 is the interrupted instruction itself, so its address is looked up unchanged; the
    // later frames are return addresses.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A return address points after the call: look up the call itself.
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]) - (i == 0 ? 0 : 1);
        Dl_info info{};
        if (!::dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_fname) {
            names[i] = "?";
            continue;
        }
        // The load address differs from run to run, the offset does not: 0x7f0000001234 in a
        // module loaded at 0x7f0000000000 gives 0x1234.
        const std::uintptr_t offset = address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        if (info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            names[i] = std::string(status == 0 && demangled ? demangled : info.dli_sname) + " in " + info.dli_fname;
            // The demangled name is allocated with malloc and belongs to the caller. After a
            // failure it is null, which free() accepts.
            std::free(demangled);
        } else {
            unnamed[info.dli_fname].emplace_back(i, offset);
            std::ostringstream fallback;
            fallback << info.dli_fname << "+0x" << std::hex << offset;
            // This name stays if addr2line cannot be run or knows nothing better.
            names[i] = fallback.str();
        }
    }
    for (const auto& [module, entries] : unnamed) {
        // -a starts each address's answer with the address; -i adds the calls inlined there.
        std::ostringstream command;
        command << "addr2line -a -f -C -i -e '" << module << "'";
        for (const auto& entry : entries)
            command << " 0x" << std::hex << entry.second;
        FILE* pipe = ::popen(command.str().c_str(), "r");
        if (!pipe)
            continue;
        std::vector<std::string> lines;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            lines.push_back(std::move(text));
        }
        ::pclose(pipe);
        std::size_t at = 0;
        // The answers come in the order the addresses were asked for. If the output is not in
        // step, the remaining frames keep their fallback names.
        for (const auto& entry : entries) {
            if (at >= lines.size() || lines[at].rfind("0x", 0) != 0)
                break;
            ++at;
            std::string chain;
            std::string guess;
            // Each call takes two lines, function and place, and inlined calls come innermost
            // first. Two pairs give "f at a.cpp:3, inlined in g at b.cpp:9".
            for (; at + 1 < lines.size() && lines[at].rfind("0x", 0) != 0; at += 2) {
                const std::string& function = lines[at];
                const std::string& where = lines[at + 1];
                // Without debug information addr2line guesses from the nearest symbol it has.
                if (function == "??")
                    continue;
                if (where.rfind("??", 0) == 0)
                    guess = function;
                else
                    chain += (chain.empty() ? "" : ", inlined in ") + function + " at " + where;
            }
            if (!chain.empty())
                names[entry.first] = chain;
            else if (!guess.empty())
                names[entry.first] += " (near " + guess + ")";
        }
    }
    return names;
}

} // namespace

StallTracer::StallTracer(QObject* parent)
    : QObject(parent), mainThread_(static_cast<pid_t>(::syscall(SYS_gettid))), mainHandle_(::pthread_self())
{
    // The first backtrace loads the unwinder; the handler's must not.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    struct sigaction action {};
    action.sa_handler = captureStack;
    // Lets many interrupted system calls of the program resume, where they would otherwise fail
    // with EINTR because of the sampling.
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(stackSignal(), &action, nullptr);

    clock_.start();
    heartbeat_.setTimerType(Qt::PreciseTimer);
    heartbeat_.setInterval(heartbeatIntervalMs);
    connect(&heartbeat_, &QTimer::timeout, this, &StallTracer::beat);
    heartbeat_.start();
    // Set before the sampler starts, so that a loop slow to make its first turn is measured from
    // here.
    lastBeatNs_ = nanosecondsSince(clock_);
    sampler_ = std::thread([this] { sample(); });
}

StallTracer::~StallTracer()
{
    stopping_ = true;
    // The thread uses this object's members, so it must end before they are destroyed. A stall
    // still open when its loop ends is not recorded.
    sampler_.join();
}

void StallTracer::beat() { lastBeatNs_.store(nanosecondsSince(clock_), std::memory_order_release); }

std::vector<Stall> StallTracer::stalls() const
{
    const std::lock_guard guard(lock_);
    return stalls_;
}

StallTracer::Schedule StallTracer::scheduleNow() const
{
    Schedule now;
    now.atNs = nanosecondsSince(clock_);
    // The first two numbers are running totals in nanoseconds: time on a CPU and time waiting for
    // one. They stay 0 if the file cannot be read.
    std::ifstream file("/proc/self/task/" + std::to_string(mainThread_) + "/schedstat");
    file >> now.runningNs >> now.runnableNs;
    return now;
}

std::vector<void*> StallTracer::mainThreadStack()
{
    // Reset before the signal is sent, so that the count of an earlier capture is not taken for
    // this one.
    capturedCount.store(-1, std::memory_order_relaxed);
    if (::pthread_kill(mainHandle_, stackSignal()) != 0)
        return {};
    // The handler runs as soon as the main thread is on a CPU again.
    for (int waited = 0; waited < 1000 && capturedCount.load(std::memory_order_acquire) < 0; ++waited)
        std::this_thread::sleep_for(1ms);
    const int count = capturedCount.load(std::memory_order_acquire);
    if (count <= 0)
        return {};
    // The first two frames are the handler and the signal trampoline.
    const int skipped = std::min(count, 2);
    // Copied out because the next capture overwrites the buffer. A count of 12 leaves 10 frames.
    return std::vector<void*>(capturedFrames + skipped, capturedFrames + count);
}

void StallTracer::sample()
{
    std::deque<Schedule> recent; // the last second of scheduling figures
    bool inStall = false;
    std::int64_t stallBeatNs = 0;
    std::int64_t lastStackNs = 0;
    Schedule atStart;
    std::int64_t driverAtStart = 0;
    std::vector<std::vector<void*>> stacks;
    const auto finish = [&](const Schedule& end, std::int64_t endBeatNs) {
        // The driver's total only grows, so the difference is its share of this stall. Beats at
        // 1000 and 1400 ms with 250 ms of driver work leave 150 ms, which is recorded; with 320 ms
        // only 80 ms remain and the stall is dropped.
        const std::int64_t lateNs = endBeatNs - stallBeatNs - (driverNs_ - driverAtStart);
        if (lateNs <= thresholdNs)
            return;
        Stall stall;
        stall.atMs = static_cast<double>(stallBeatNs) / 1e6;
        stall.lateMs = static_cast<double>(lateNs) / 1e6;
        stall.runningMs = static_cast<double>(end.runningNs - atStart.runningNs) / 1e6;
        stall.runnableMs = static_cast<double>(end.runnableNs - atStart.runnableNs) / 1e6;
        for (const auto& frames : stacks) {
            if (!stall.stack.empty())
                stall.stack.emplace_back("-- later in the same stall:");
            // Finding names may start addr2line, so it happens after the stall and before the lock
            // is taken; stalls() never waits for it.
            for (std::string& name : symbolize(frames))
                stall.stack.push_back(std::move(name));
        }
        const std::lock_guard guard(lock_);
        stalls_.push_back(std::move(stall));
    };
    while (!stopping_) {
        std::this_thread::sleep_for(samplingInterval);
        const Schedule now = scheduleNow();
        recent.push_back(now);
        // 100 samples at least 10 ms apart reach back well beyond the 100 ms threshold, so figures
        // from before the last beat are normally still at hand.
        while (recent.size() > 100)
            recent.pop_front();
        const std::int64_t beatNs = lastBeatNs_.load(std::memory_order_acquire);
        if (inStall) {
            if (beatNs != stallBeatNs) { // the loop turned again
                inStall = false;
                finish(now, beatNs);
                // Cleared only after the stall is in the list, so whoever waits for busy() to turn
                // false finds it there.
                busy_ = false;
                continue;
            }
            if (now.atNs - lastStackNs >= resampleNs && static_cast<int>(stacks.size()) < maxStacksPerStall) {
                stacks.push_back(mainThreadStack());
                lastStackNs = nanosecondsSince(clock_);
            }
            continue;
        }
        if (now.atNs - beatNs <= thresholdNs)
            continue;
        inStall = true;
        busy_ = true;
        driverAtStart = driverNs_;
        stallBeatNs = beatNs;
        // The figures taken last before the loop's last turn.
        atStart = recent.front();
        // The samples are in time order, so the last one not later than the beat wins; the oldest
        // serves if none is that early.
        for (const Schedule& earlier : recent) {
            if (earlier.atNs <= beatNs)
                atStart = earlier;
        }
        stacks.clear();
        stacks.push_back(mainThreadStack());
        lastStackNs = nanosecondsSince(clock_);
    }
}

} // namespace tests::road
