/*
 * Runs a real cupsd out of a throwaway folder in /tmp on a loopback port of its own, and gives
 * tests the client tools, job states and logs that belong to it. The constructor lays out the
 * folders, fills ServerBin, prepares the clients' environment and then starts cupsd, with up to
 * three ports. The chosen port ties the parts together: it goes into the configuration, into
 * CUPS_SERVER and into the log line that marks a finished start. Later calls either run a tool in
 * that environment, ask the scheduler over the port or read its log files. stop() ends the process
 * before it deletes the folder, for the destructor and for a failed start alike.
 */
#include "cups/private_cupsd.h"

#include "tools/test_files.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tests::cups {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

// The stock job and administration policy of a CUPS installation: owners and root may manage
// their jobs, root administers; nothing here is opened to other hosts (cupsd listens on
// loopback only).
constexpr const char* defaultPolicy = R"(<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)";

// Being noreturn, it may stand at the end of a function that has to return a value, as in
// waitUntilReady().
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("private cupsd: " + what); }

// Creates one level only, so parents must be made first. A folder that exists already is accepted
// and brought to the wanted owner and mode: the root from mkdtemp() starts as 0700, and a user's
// home is asked for again with every tool run.
void makeFolder(const fs::path& path, mode_t mode, uid_t owner = 0, gid_t group = 0)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        fail("cannot create " + path.string());
    // mkdir honours the umask; cupsd checks the exact modes.
    if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0) {
        fail("cannot set owner and mode of " + path.string());
    }
}

// The entry belongs to the C library; only the number is handed on.
gid_t groupId(const char* name)
{
    const group* entry = ::getgrnam(name);
    if (entry == nullptr)
        fail(std::string("no group ") + name);
    return entry->gr_gid;
}

// The reference points into storage of the C library that the next user lookup may overwrite, so
// callers take what they need from it at once.
const passwd& userEntry(const std::string& user)
{
    const passwd* entry = ::getpwnam(user.c_str());
    if (entry == nullptr)
        fail("no user " + user);
    return *entry;
}

// A port that nothing listens on right now; cupsd binds it a moment later (a lost race shows
// in its log and is retried).
std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port field stays 0, which asks the kernel to pick a free port at bind(); getsockname()
    // then tells which one it was.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // socket() itself may have failed, and then there is nothing to close.
        if (fd >= 0)
            ::close(fd);
        fail("cannot find a free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// What a backend needs to reach the simulated USB bus of this process: umockdev's folder, and
// its preload library out of this process's preload list.
struct SimulatedUsb {
    // The value of UMOCKDEV_DIR, which reaches the backends through SetEnv in cups-files.conf.
    std::string folder;
    // One entry of LD_PRELOAD, which the usb backend's wrapper script sets.
    std::string preload;
};

// Throws when the bus is absent, so a test cannot go on without it unnoticed. Of
// "/a/libother.so:/b/libumockdev-preload.so.0" only the second entry is returned: whatever else is
// preloaded into the test process stays out of the backend.
SimulatedUsb simulatedUsbOfThisProcess()
{
    const char* folder = std::getenv("UMOCKDEV_DIR");
    const char* preloads = std::getenv("LD_PRELOAD");
    if (folder == nullptr || preloads == nullptr) {
        fail("simulatedUsb needs a simulated USB bus in this process (UMOCKDEV_DIR and LD_PRELOAD)");
    }
    std::istringstream list(preloads);
    for (std::string entry; std::getline(list, entry, ':');) {
        if (entry.find("libumockdev-preload") != std::string::npos)
            return {folder, entry};
    }
    fail("simulatedUsb: umockdev's library is not in LD_PRELOAD");
}

} // namespace

const char* jobStateName(JobState state)
{
    switch (state) {
    case JobState::Pending: return "pending";
    case JobState::Held: return "held";
    case JobState::Processing: return "processing";
    case JobState::Stopped: return "stopped";
    case JobState::Canceled: return "canceled";
    case JobState::Aborted: return "aborted";
    case JobState::Completed: return "completed";
    }
    // Reached by a number without an enumerator, which is possible because jobState() casts
    // whatever the scheduler reports.
    return "unknown";
}

std::filesystem::path stockServerBin() { return TAVRIN_CUPS_SERVERBIN; }

// cupsd names its port twice: "Listening to ADDRESS (IPv4)" while it reads its configuration,
// before it loads the queues, and this when it opens the port, the last step of a start or a
// reload.
std::string listeningLine(const std::string& address) { return "Listening to " + address + " on fd"; }

// What `lpstat -r` says when it could connect; it ends with status 0 either way.
constexpr const char* schedulerRunning = "scheduler is running";

// Puts setpriv in front of the command. --init-groups replaces root's supplementary groups with
// the user's own, so the command does not keep access through them; "--" ends setpriv's options,
// so that those of the command stay with the command.
std::vector<std::string> asUser(const std::string& user, const std::vector<std::string>& command)
{
    const passwd& entry = userEntry(user);
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + std::to_string(entry.pw_gid),
                                  "--init-groups", "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

PrivateCupsd::PrivateCupsd(CupsdOptions options)
{
    if (::geteuid() != 0)
        fail("needs root");
    char folder[] = "/tmp/tcupsd-XXXXXX"; // short: the socket path must stay under 108 bytes
    if (::mkdtemp(folder) == nullptr)
        fail("cannot create a folder in /tmp");
    // From here on stop() has a folder to delete; the earlier failures leave nothing behind.
    root_ = folder;
    try {
        // Filters run as lp: every folder on their way must be traversable.
        makeFolder(root_, 0755);
        // Filters run in this group. It may write to the cache, and it may pass through the spool
        // folder without listing it (0710). In the spool's tmp the sticky bit lets its members
        // create files but not delete each other's.
        const gid_t lp = groupId("lp");
        makeFolder(root_ / "etc", 0755);
        makeFolder(root_ / "run", 0755);
        makeFolder(root_ / "cache", 0770, 0, lp);
        makeFolder(root_ / "log", 0755);
        makeFolder(root_ / "spool", 0710, 0, lp);
        makeFolder(root_ / "spool" / "tmp", 01770, 0, lp);
        makeFolder(root_ / "home", 0700);
        prepareServerBin(options);
        // CUPS_SERVER is still absent here, because the port is chosen anew in each attempt below.
        environment_ = ClientEnvironment({
            {"CUPS_SERVERROOT", serverRoot().string()},
            {"CUPS_STATEDIR", (root_ / "run").string()}, // root's local certificate, for lpadmin over TCP
            {"HOME", (root_ / "home").string()},
        });
        // An attempt is repeated only when cupsd lost its port to another process. Other failures
        // leave waitUntilReady() as exceptions and end the construction at once.
        for (int attempt = 0; attempt < 3 && !cupsd_; ++attempt) {
            port_ = freeLoopbackPort();
            environment_ = environment_.with("CUPS_SERVER", "127.0.0.1:" + std::to_string(port_));
            writeConfiguration(options);
            // waitUntilReady() searches the whole log, so lines of an earlier attempt must not be
            // there to mislead it. On the first attempt there is no file, which remove() does not
            // treat as an error.
            std::filesystem::remove(errorLogPath());
            // PR_SET_PDEATHSIG: cupsd ends with the test process even when a crash skips stop().
            cupsd_ = std::make_unique<tools::ChildProcess>(std::vector<std::string>{
                "/usr/bin/setpriv", "--pdeathsig", "TERM", TAVRIN_CUPSD, "-f", "-c",
                (serverRoot() / "cupsd.conf").string(), "-s", (serverRoot() / "cups-files.conf").string()});
            if (!waitUntilReady()) {
                // The process that lost the port has to be gone before the next attempt writes new
                // configuration files into the same folder.
                cupsd_->signal(SIGTERM);
                cupsd_->finish(15s);
                cupsd_.reset();
            }
        }
        if (!cupsd_)
            fail("no free port after three attempts");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the process and the folder are
        // cleared away here before the exception goes on.
        stop();
        throw;
    }
}

PrivateCupsd::~PrivateCupsd() { stop(); }

// The answer is -1 before a start and after stop().
pid_t PrivateCupsd::pid() const { return cupsd_ ? cupsd_->pid() : -1; }

// cupsd is waited for first, since it could still write into the folder while that is being
// deleted. Both halves reset what they have dealt with, so a second call does nothing.
void PrivateCupsd::stop()
{
    if (cupsd_) {
        cupsd_->signal(SIGTERM);
        cupsd_->finish(15s);
        cupsd_.reset();
    }
    if (!root_.empty()) {
        std::error_code ignored;
        // The error code form is used because the destructor comes through here and must not
        // throw. Symbolic links are removed as links, so the stock files that ServerBin points to
        // remain.
        fs::remove_all(root_, ignored);
        root_.clear();
    }
}

void PrivateCupsd::prepareServerBin(const CupsdOptions& options) const
{
    // The stock backends, filters and helpers by link; the filters under test as real files,
    // since cupsd runs only root-owned filters that nobody else may change.
    const fs::path serverBin = root_ / "bin";
    makeFolder(serverBin, 0755);
    makeFolder(filterFolder(), 0755);
    // "filter" is left out because its entries are linked one by one below, where single filters
    // can be replaced. With a simulated bus the same holds for "backend".
    for (const auto& entry : fs::directory_iterator(TAVRIN_CUPS_SERVERBIN)) {
        const fs::path name = entry.path().filename();
        if (name != "filter" && !(options.simulatedUsb && name == "backend")) {
            fs::create_symlink(entry.path(), serverBin / name);
        }
    }
    if (options.simulatedUsb)
        prepareSimulatedUsbBackend();
    // The whole stock chain is linked before the filters under test are copied, so that a copy can
    // take the place of a stock filter with the same name.
    for (const auto& entry : fs::directory_iterator(fs::path(TAVRIN_CUPS_SERVERBIN) / "filter")) {
        fs::create_symlink(entry.path(), filterFolder() / entry.path().filename());
    }
    for (const auto& filter : options.filters) {
        const fs::path target = filterFolder() / filter.filename();
        std::error_code ignored;
        // Removes a stock link of that name, not the file behind it; copy_file() without an
        // overwrite option would refuse an existing target.
        fs::remove(target, ignored);
        if (!fs::copy_file(filter, target, ignored))
            fail("cannot copy the filter " + filter.string());
        // The copy would otherwise keep the mode that the build gave the file.
        if (::chown(target.c_str(), 0, 0) != 0 || ::chmod(target.c_str(), 0755) != 0) {
            fail("cannot set owner and mode of " + target.string());
        }
    }
}

void PrivateCupsd::prepareSimulatedUsbBackend() const
{
    // cupsd gives its backends a fresh environment without LD_PRELOAD: backend/usb becomes a
    // script that sets it and runs the stock backend. Mode 0744 (not executable by others)
    // makes cupsd run it as root, as it runs the stock usb backend.
    const fs::path stock = stockServerBin() / "backend";
    const fs::path folder = root_ / "bin" / "backend";
    makeFolder(folder, 0755);
    // The other backends remain plain links to the stock ones.
    for (const auto& entry : fs::directory_iterator(stock)) {
        if (entry.path().filename() != "usb")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
    const fs::path script = folder / "usb";
    // LD_PRELOAD is set inside the script, so it affects the backend and not the shell. exec keeps
    // the process id that cupsd knows, so a signal from cupsd reaches the backend itself, and "$@"
    // hands on the job's arguments unchanged, spaces included.
    tools::writeFileText(script,
                         "#!/bin/sh\n"
                         "LD_PRELOAD='" +
                             simulatedUsbOfThisProcess().preload +
                             "'\n"
                             "export LD_PRELOAD\n"
                             "exec '" +
                             (stock / "usb").string() + "' \"$@\"\n",
                         0744);
    if (::chown(script.c_str(), 0, 0) != 0)
        fail("cannot give " + script.string() + " to root");
}

// Called once per attempt, because the port is part of cupsd.conf. Every folder and log named here
// lies under the private root, which keeps this cupsd apart from an installed one. MaxLogSize 0
// turns log rotation off: waitUntilReady() and jobProcesses() search one file from its start and
// would miss lines that had been moved to another.
void PrivateCupsd::writeConfiguration(const CupsdOptions& options) const
{
    const std::string dir = root_.string();
    tools::writeFileText(
        serverRoot() / "cups-files.conf",
        "User lp\nGroup lp\nSystemGroup root\n"
        "ServerRoot " +
            dir + "/etc\nServerBin " + dir + "/bin\nStateDir " + dir +
            "/run\n"
            "CacheDir " +
            dir + "/cache\nRequestRoot " + dir + "/spool\nTempDir " + dir +
            "/spool/tmp\n"
            "AccessLog " +
            dir + "/log/access_log\nErrorLog " + dir +
            "/log/error_log\n"
            "PageLog " +
            dir + "/log/page_log\nPrintcap " + dir + "/run/printcap\n" +
            (options.simulatedUsb ? "SetEnv UMOCKDEV_DIR " + simulatedUsbOfThisProcess().folder + "\n" : ""),
        0644);
    // A failed job ends there (no retries, the queue stays enabled), so a test sees its end.
    tools::writeFileText(serverRoot() / "cupsd.conf",
                         "LogLevel debug\nMaxLogSize 0\n"
                         "Listen " +
                             dir + "/run/cups.sock\nListen 127.0.0.1:" + std::to_string(port_) +
                             "\n"
                             "Browsing Off\nBrowseLocalProtocols none\nWebInterface No\n"
                             "ErrorPolicy abort-job\nJobRetryLimit 0\n"
                             "JobKillDelay " +
                             std::to_string(options.jobKillDelay.count()) + "\n" + defaultPolicy,
                         0644);
}

bool PrivateCupsd::schedulerTakesConnections() const
{
    // The C locale fixes the wording that is compared below; a translated answer would never
    // match.
    tools::ChildProcess lpstat(environment_.with("LC_ALL", "C").command({"lpstat", "-r"}));
    const tools::ProcessResult result = lpstat.finish(5s);
    return std::string(result.out.begin(), result.out.end()) == std::string(schedulerRunning) + "\n";
}

// True means ready, false means that the port was taken and another is worth trying; all else
// throws. The error texts carry the log along, because the constructor's cleanup deletes the file
// before anyone could open it.
bool PrivateCupsd::waitUntilReady()
{
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string log = tools::readFileText(errorLogPath());
        if (log.find("Unable to open listen socket for address " + address) != std::string::npos)
            return false;
        // The log line is looked for first, so lpstat is not started while cupsd is still loading.
        // The connection is then tried for real before a test relies on it.
        if (log.find(listeningLine(address)) != std::string::npos && schedulerTakesConnections())
            return true;
        // cupsd says something on its standard error only when it cannot start, and the pipe
        // closes (the wait returns at once) only when it has ended.
        const auto waited = std::chrono::steady_clock::now();
        // Three outcomes are told apart: text on standard error, a quiet cupsd that uses up the 20
        // ms, and a closed pipe that returns early. A wait without text that took 1 ms therefore
        // counts as an ended process, and one of 20 ms leads to another round. This wait is also
        // what paces the loop.
        if (cupsd_->waitForStderr("\n", 20ms) || std::chrono::steady_clock::now() - waited < 10ms) {
            const tools::ProcessResult result = cupsd_->finish(5s);
            fail("cupsd did not start (status " + std::to_string(result.exitStatus) + "): " + result.err +
                 tools::readFileText(errorLogPath()));
        }
    }
    fail("cupsd did not answer within 20 s:\n" + tools::readFileText(errorLogPath()));
}

// Root's own home has mode 0700 and is closed to other users, so each gets a private one beside
// it, such as home-lp for lp. It is kept for later calls with the same user.
ClientEnvironment PrivateCupsd::clientEnvironmentFor(const std::string& user) const
{
    const passwd& entry = userEntry(user);
    const fs::path home = root_ / ("home-" + user);
    makeFolder(home, 0700, entry.pw_uid, entry.pw_gid);
    return environment_.with("HOME", home.string());
}

// The environment's command line is built first and setpriv goes in front of it, so the switch of
// user happens before anything else runs. A failing tool does not throw here: callers look at the
// exit status themselves.
tools::ProcessResult PrivateCupsd::runTool(const std::vector<std::string>& command,
                                           const std::optional<std::string>& user,
                                           std::chrono::milliseconds timeout) const
{
    const ClientEnvironment environment = user ? clientEnvironmentFor(*user) : environment_;
    const auto argv = environment.command(command);
    tools::ChildProcess child(user ? asUser(*user, argv) : argv);
    return child.finish(timeout);
}

void PrivateCupsd::addQueue(const std::string& name, const fs::path& ppd, const std::string& deviceUri) const
{
    // -E has to follow -p: there it enables the queue and lets it accept jobs, while in front it
    // would ask for an encrypted connection.
    const tools::ProcessResult result = runTool({"lpadmin", "-p", name, "-E", "-v", deviceUri, "-P", ppd.string()});
    if (result.exitStatus != 0) {
        fail("lpadmin could not create " + name + ": " + std::string(result.out.begin(), result.out.end()) +
             result.err);
    }
}

// Opens a connection of its own for each call, with 5000 ms to connect. An empty result means that
// the job is not in the list, or that the query failed: the count is then -1 and the loop does not
// run.
std::optional<JobState> PrivateCupsd::jobState(int jobId) const
{
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (http == nullptr)
        fail("cannot connect to 127.0.0.1:" + std::to_string(port_));
    cups_job_t* jobs = nullptr;
    // Asks for the jobs of all queues and all users, ended ones included. Without
    // CUPS_WHICHJOBS_ALL a job would vanish from the answer on completion, and waitForJobEnd()
    // would never see its end.
    const int count = cupsGetJobs2(http, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
    std::optional<JobState> state;
    for (int i = 0; i < count; ++i) {
        // The cast relies on JobState having the numbers of IPP's job-state values.
        if (jobs[i].id == jobId)
            state = static_cast<JobState>(jobs[i].state);
    }
    cupsFreeJobs(count, jobs);
    httpClose(http);
    return state;
}

std::optional<JobState> PrivateCupsd::waitForJobEnd(int jobId, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The state is asked for at least once, even with a timeout of zero.
    do {
        const auto state = jobState(jobId);
        // IPP numbers the final states last: canceled 7, aborted 8, completed 9. The comparison
        // covers all three, so callers still have to check which one it was.
        if (state && *state >= JobState::Canceled)
            return state;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string PrivateCupsd::errorLog() const { return tools::readFileText(errorLogPath()); }
std::string PrivateCupsd::pageLog() const { return tools::readFileText(root_ / "log" / "page_log"); }

// The script logs its arguments and accepts two calls: "stop cups" does nothing and succeeds,
// "start cups" makes the running cupsd reload with SIGHUP. The process id and the port are written
// into it as plain numbers, so cupsd must be running now, and the script fits this one process.
// Its lpstat finds the scheduler through the caller's environment.
fs::path PrivateCupsd::writeSystemctlStandIn() const
{
    const fs::path folder = root_ / "service";
    makeFolder(folder, 0755);
    const fs::path program = folder / "systemctl";
    // The line cupsd logs when it opens its port again, at the end of a reload.
    const std::string reloaded = listeningLine("127.0.0.1:" + std::to_string(port_));
    // The log already holds the line from the first start, so its presence proves nothing. The
    // script counts such lines before the signal and waits for more, for example from 1 to 2, and
    // then for lpstat to connect. It gives up after 200 rounds with a pause of 0.05 s each, at
    // least 10 s.
    tools::writeFileText(program,
                         "#!/bin/sh\n"
                         "echo \"$*\" >> '" +
                             systemctlLogPath().string() +
                             "'\n"
                             "case \"$*\" in\n"
                             "'stop cups') exit 0 ;;\n"
                             "'start cups')\n"
                             "  before=$(grep -c '" +
                             reloaded + "' '" + errorLogPath().string() +
                             "')\n"
                             "  kill -HUP " +
                             std::to_string(cupsd_->pid()) +
                             " || exit 1\n"
                             "  for i in $(seq 200); do\n"
                             "    now=$(grep -c '" +
                             reloaded + "' '" + errorLogPath().string() +
                             "')\n"
                             "    [ \"$now\" -gt \"$before\" ] && LC_ALL=C lpstat -r 2>/dev/null | grep -qx '" +
                             schedulerRunning +
                             "' && exit 0\n"
                             "    sleep 0.05\n"
                             "  done\n"
                             "  exit 1 ;;\n"
                             "esac\n"
                             "exit 1\n",
                         0755);
    return folder;
}

// The list comes from the log in the order of starting, so it also holds processes that have ended
// since. A job that has started nothing yet gives an empty list.
std::vector<pid_t> PrivateCupsd::jobProcesses(int jobId) const
{
    // "[Job 7] Started filter /tmp/.../pdftopdf (PID 1234)", the same with "backend".
    const std::regex started("\\[Job " + std::to_string(jobId) + "\\] Started (filter|backend) .* \\(PID ([0-9]+)\\)");
    std::vector<pid_t> pids;
    std::istringstream log(errorLog());
    std::smatch match;
    for (std::string line; std::getline(log, line);) {
        // Group 1 is the word "filter" or "backend"; the process id is group 2.
        if (std::regex_search(line, match, started))
            pids.push_back(static_cast<pid_t>(std::stol(match[2])));
    }
    return pids;
}

} // namespace tests::cups
