/*
 * Starts a program with the driver library preloaded and drives it over a socket pair, one request
 * line and one reply line at a time. The constructor prepares folders, environment and
 * descriptors, forks, and waits for the driver's answer to hello. Actions and queries on the
 * window go through request(), which sends the encoded fields and takes the answer from
 * readLine(). Both readLine() and waitForExit() may reap the child and record its end in end_;
 * from then on requests throw and the destructor sends no signal.
 */
#include "road/program_under_test.h"

#include "platform/timed_wait.h"
#include "road/driver_protocol.h"
#include "tools/test_files.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tests::road {

namespace {

using namespace std::chrono_literals;

// The driver answers a waiting request at its own time-out; this much more is left for it.
constexpr auto replyMargin = 5s;
// The first number after standard input, output and error. The child's end of the socket is put
// there, and the driver learns the number from its environment.
constexpr int childSocket = 3;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The caller's environment with `overrides` (NAME=value) set over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides)
{
    // Keyed by name, so an override replaces the inherited value instead of adding a second entry,
    // and the last of several overrides wins. Splitting at the first '=' keeps later ones in the
    // value: "A=b=c" is A with "b=c".
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& text : overrides) {
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables)
        entries.push_back(name + "=" + value);
    return entries;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged while the
// list is used. The closing null is the end mark execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts)
        list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

int openOutput(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw DriverError(systemError("cannot write " + path.string()));
    return fd;
}

ProgramEnd endOf(int status)
{
    // An exit with status 3 gives {3, 0}; a death by SIGKILL gives {-1, 9}.
    if (WIFEXITED(status))
        return {WEXITSTATUS(status), 0};
    return {-1, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

double number(const std::string& text) { return std::stod(text); }

} // namespace

ProgramUnderTest::ProgramUnderTest(const LaunchOptions& options) : output_(options.outputFolder)
{
    // Only what an earlier run left here goes: the folder may hold other things.
    std::filesystem::remove_all(output_ / "pages");
    std::filesystem::create_directories(output_ / "pages");
    // XDG_RUNTIME_DIR is meant to be open to its owner alone, hence the explicit 0700 whatever the
    // umask.
    const std::filesystem::path runtime = output_ / "runtime";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);

    // Order decides here, as later entries win: the caller's entries may replace these two
    // defaults, but not the driver's own variables added after them.
    std::vector<std::string> overrides{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string()};
    overrides.insert(overrides.end(), options.environment.begin(), options.environment.end());
    // A library already preloaded for the caller stays in front: "a.so" becomes "a.so:" and then
    // the driver.
    const char* preload = std::getenv("LD_PRELOAD");
    overrides.push_back(std::string("LD_PRELOAD=") + (preload && *preload ? std::string(preload) + ":" : "") +
                        TAVRIN_ROAD_DRIVER_LIBRARY);
    overrides.push_back(std::string(driverSocketVariable) + "=" + std::to_string(childSocket));
    overrides.push_back(std::string(pagesFolderVariable) + "=" + (output_ / "pages").string());
    // In a sanitized build the driver comes ahead of the sanitizer's runtime in the library
    // list, which the runtime must be told is intended.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    overrides.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") +
                        (sanitizer && *sanitizer ? std::string(":") + sanitizer : ""));
    if (options.waitScale) {
        std::ostringstream scale;
        scale << *options.waitScale;
        overrides.push_back(std::string(installer::platform::waitScaleVariable) + "=" + scale.str());
    }
    std::vector<std::string> environment = environmentWith(overrides);
    std::vector<std::string> argv{options.program.string()};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    // Built before the fork, because the child may not allocate memory.
    std::vector<char*> argvPointers = pointers(argv);
    std::vector<char*> environmentPointers = pointers(environment);

    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        throw DriverError(systemError("socketpair"));
    // Kept clear of the descriptors the child is given, so that dup2 never meets itself.
    const int programEnd = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, 10);
    ::close(sockets[1]);
    socket_ = sockets[0];
    const int log = openOutput(output_ / "log.txt");
    const int errors = openOutput(output_ / "stderr.txt");
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on: the test process has threads.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died before that, the
        // child already has another parent, which this comparison detects.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        ::dup2(programEnd, childSocket);
        // The dup2 copies above lack close-on-exec, so they survive execve while their originals
        // close there. Reading standard input gives end of file at once.
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        ::execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    ::close(programEnd);
    ::close(log);
    ::close(errors);
    // The parent's copy of the program's socket end has to be closed by now: while it stayed open,
    // read() would report no end of file after the program's death.
    if (pid_ < 0)
        throw DriverError(systemError("fork"));
    // The driver gets 20 s to see a window, and readLine() waits 25 s for its answer. A failed
    // execve shows up here too, as the child exits with 127 and this request throws.
    request({std::string(verb::hello), "20000"}, 20s);
}

ProgramUnderTest::~ProgramUnderTest()
{
    // With end_ set the child is already reaped and its number may belong to another process, so
    // it must not be signalled. Otherwise waitpid after the kill leaves no zombie.
    if (!end_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (socket_ >= 0)
        ::close(socket_);
}

void ProgramUnderTest::click(const std::string& label, Timeout timeout)
{
    // The time-out is used twice: the driver waits that long for the control, and request() adds
    // replyMargin to it for the answer.
    request({std::string(verb::click), std::to_string(timeout.count()), label}, timeout);
}

void ProgramUnderTest::choose(const std::string& picker, const std::string& entry, Timeout timeout)
{
    request({std::string(verb::choose), std::to_string(timeout.count()), picker, entry}, timeout);
}

void ProgramUnderTest::type(const std::string& field, const std::string& text, Timeout timeout)
{
    request({std::string(verb::type), std::to_string(timeout.count()), field, text}, timeout);
}

void ProgramUnderTest::press(const std::string& key, Timeout timeout)
{
    request({std::string(verb::key), std::to_string(timeout.count()), key}, timeout);
}

// Nothing is waited for on the driver's side, so replyMargin alone bounds the answer.
void ProgramUnderTest::closeWindow() { request({std::string(verb::close)}, 0ms); }

void ProgramUnderTest::waitForText(const std::string& text, Timeout timeout)
{
    request({std::string(verb::waitText), std::to_string(timeout.count()), text}, timeout);
}

void ProgramUnderTest::waitUntilGone(const std::string& text, Timeout timeout)
{
    request({std::string(verb::waitGone), std::to_string(timeout.count()), text}, timeout);
}

std::filesystem::path ProgramUnderTest::screenshot(const std::string& name)
{
    const std::filesystem::path path = output_ / (name + ".png");
    request({std::string(verb::screenshot), path.string()}, 0ms);
    return path;
}

std::vector<std::string> ProgramUnderTest::shownTexts()
{
    std::vector<std::string> reply = request({std::string(verb::texts)}, 0ms);
    reply.erase(reply.begin());
    return reply;
}

LatencyFigures ProgramUnderTest::latency()
{
    const std::vector<std::string> reply = request({std::string(verb::latency)}, 0ms);
    // "ok" and the five figures.
    if (reply.size() != 6)
        throw DriverError("the driver's lateness figures are malformed");
    return {static_cast<std::size_t>(std::stoull(reply[1])), number(reply[2]), number(reply[3]), number(reply[4]),
            number(reply[5])};
}

std::vector<Stall> ProgramUnderTest::stalls()
{
    constexpr Timeout settling{5000};
    const std::vector<std::string> reply =
        request({std::string(verb::stalls), std::to_string(settling.count())}, settling);
    // After "ok" come five fields a stall, so two stalls make a reply of 11 fields and none a
    // reply of 1.
    if ((reply.size() - 1) % 5 != 0)
        throw DriverError("the driver's stall records are malformed");
    std::vector<Stall> stalls;
    for (std::size_t at = 1; at + 4 < reply.size(); at += 5) {
        Stall stall{number(reply[at]), number(reply[at + 1]), number(reply[at + 2]), number(reply[at + 3]), {}};
        std::string_view frames = reply[at + 4];
        while (!frames.empty()) {
            // The last frame has no newline after it; find() then gives npos, which is cut to the
            // length left. The second min keeps remove_prefix from going past the end: "a\nb"
            // yields "a", then "b", then stops.
            const std::size_t end = std::min(frames.find('\n'), frames.size());
            stall.stack.emplace_back(frames.substr(0, end));
            frames.remove_prefix(std::min(end + 1, frames.size()));
        }
        stalls.push_back(std::move(stall));
    }
    return stalls;
}

ProgramEnd ProgramUnderTest::waitForExit(Timeout timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!end_) {
        int status = 0;
        // Looks without blocking so that the deadline can be checked between looks. Even a zero
        // time-out gets one look, and a second call after the end returns the stored result.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            end_ = endOf(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            throw DriverError("the program did not end within " + std::to_string(timeout.count()) + " ms");
        std::this_thread::sleep_for(5ms);
    }
    return *end_;
}

std::string ProgramUnderTest::log() const { return tools::readFileText(output_ / "log.txt"); }

std::vector<std::string> ProgramUnderTest::request(std::vector<std::string> fields, Timeout timeout)
{
    if (end_)
        throw DriverError("the program has ended");
    const std::string what = encodeLine(fields);
    const std::string line = what + '\n';
    // MSG_NOSIGNAL turns a write to a dead program into an error here; SIGPIPE would by default
    // end the test process.
    if (::send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
        throw DriverError(systemError("the program no longer takes requests (" + what + ")"));
    std::vector<std::string> reply = decodeLine(readLine(timeout + replyMargin));
    if (reply.front() == okReply)
        return reply;
    // Names the verb and, with more than two fields, the last one: a refused click on "Install"
    // starts with "click Install: ".
    throw DriverError(fields.front() + " " + (fields.size() > 2 ? fields.back() : std::string()) + ": " +
                      (reply.size() > 1 ? reply[1] : reply.front()));
}

std::string ProgramUnderTest::readLine(Timeout timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the clock or socket is consulted, so a line already
        // received is returned even past the deadline. Bytes after the newline stay for the next
        // call.
        if (const auto end = received_.find('\n'); end != std::string::npos) {
            std::string line = received_.substr(0, end);
            received_.erase(0, end + 1);
            return line;
        }
        // The cast drops fractions: with 0.4 ms left this is 0 and the wait ends. After a poll
        // that timed out, the loop comes back here to throw.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            throw DriverError("the program's driver did not answer in time; the program's errors:\n" +
                              tools::readFileText(output_ / "stderr.txt"));
        pollfd readable{socket_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = ::read(socket_, buffer, sizeof buffer);
        if (count > 0) {
            received_.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Reached at end of file or on a read error. Reaping the child here gives the message its
        // exit status or signal, and storing the end makes later requests fail at once.
        int status = 0;
        const ProgramEnd end = ::waitpid(pid_, &status, 0) == pid_ ? endOf(status) : ProgramEnd{};
        end_ = end;
        throw DriverError("the program ended (status " + std::to_string(end.exitStatus) + ", signal " +
                          std::to_string(end.termSignal) + ") before it answered; its errors:\n" +
                          tools::readFileText(output_ / "stderr.txt"));
    }
}

} // namespace tests::road
