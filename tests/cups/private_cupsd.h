// A private CUPS scheduler for tests: its own folder under /tmp (configuration, spool, logs, a
// ServerBin that holds the filters under test), its own TCP port on 127.0.0.1 and unix socket,
// started by the test and stopped by its process id. Nothing of the machine's own CUPS is used
// or touched apart from the stock programs it links to. Needs root (cupsd runs its filters as
// user lp and refuses filters that root does not own).
//
//   PrivateCupsd cupsd({.filters = {filterPath}});
//   cupsd.addQueue("Label", ppdPath, printer.deviceUri());
//   cupsd.runTool({"lp", "-d", "Label", "label.pdf"});
//   PrivateCupsd usbCupsd({.filters = {filterPath}, .simulatedUsb = true});  // usb:// queues
//   ChildProcess child(cupsd.clientEnvironment().command({"lpstat", "-r"}));  // any client
#pragma once

#include "cups/client_environment.h"
#include "tools/child_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tests::cups {

struct CupsdOptions {
    // Programs installed in ServerBin/filter under their own file names (what a PPD's
    // cupsFilter line names), root-owned, mode 0755.
    std::vector<std::filesystem::path> filters;
    // How long cupsd waits after SIGTERM before it kills a cancelled job's filters and backend.
    std::chrono::seconds jobKillDelay{5};
    // The backends reach the simulated USB bus that this process holds (a UsbSimulator of
    // tests/usbsim, created before the PrivateCupsd, in a program run under umockdev-wrapper):
    // cupsd passes UMOCKDEV_DIR to its backends, and ServerBin/backend/usb runs CUPS's own usb
    // backend, as root, with umockdev's preload library. Throws when the bus is missing.
    bool simulatedUsb = false;
};

// A job's state as the scheduler reports it (the IPP job-state values).
enum class JobState {
    Pending = 3,
    Held = 4,
    Processing = 5,
    Stopped = 6,
    Canceled = 7,
    Aborted = 8,
    Completed = 9,
};
const char* jobStateName(JobState state);

class PrivateCupsd {
public:
    // Starts cupsd and waits until it answers. Throws std::runtime_error with the reason (and
    // the scheduler's error log when it got that far).
    explicit PrivateCupsd(CupsdOptions options = {});
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // Ends cupsd with SIGTERM and waits for it (SIGKILL after 15 s), then removes its folder.
    // The destructor does this too.
    void stop();

    const std::filesystem::path& root() const { return root_; }
    // The scheduler's process (a test may stop it with SIGSTOP; SIGCONT before stop()).
    pid_t pid() const;
    std::filesystem::path serverRoot() const { return root_ / "etc"; }
    std::filesystem::path filterFolder() const { return root_ / "bin" / "filter"; }
    std::filesystem::path errorLogPath() const { return root_ / "log" / "error_log"; }
    std::uint16_t port() const { return port_; }

    // CUPS_SERVER (127.0.0.1:port), CUPS_SERVERROOT, CUPS_STATEDIR and a HOME of root's own in
    // the private folder, so that per-user options (lpoptions) never reach the real ~/.cups.
    const ClientEnvironment& clientEnvironment() const { return environment_; }
    // The same for another local user: HOME is a folder of the private tree that the user owns.
    ClientEnvironment clientEnvironmentFor(const std::string& user) const;

    // Runs a CUPS client tool (found through PATH) with the client environment, as root or as
    // `user` when given.
    tools::ProcessResult runTool(const std::vector<std::string>& command,
                                 const std::optional<std::string>& user = std::nullopt,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // lpadmin -p NAME -E -v URI -P PPD; throws with lpadmin's output when it fails.
    void addQueue(const std::string& name, const std::filesystem::path& ppd, const std::string& deviceUri) const;

    // The job's state, asked of the scheduler over IPP; nothing when it does not know the job.
    std::optional<JobState> jobState(int jobId) const;
    // Waits until the job has ended (canceled, aborted or completed) and returns that state;
    // nothing at the time-out.
    std::optional<JobState> waitForJobEnd(int jobId, std::chrono::milliseconds timeout) const;

    std::string errorLog() const;
    // The page log: a line for every page a job's filters reported, and one with its total.
    std::string pageLog() const;

    // A folder holding a `systemctl` for PATH that restarts this scheduler, as the install
    // script does with "systemctl stop cups && systemctl start cups": "stop cups" does nothing,
    // "start cups" makes cupsd reload everything (SIGHUP) and returns once it answers again.
    // Each call is logged, one line of arguments each, to systemctlLogPath().
    std::filesystem::path writeSystemctlStandIn() const;
    std::filesystem::path systemctlLogPath() const { return root_ / "log" / "systemctl.log"; }
    // The process ids of the filters and the backend that the scheduler started for the job
    // (from its log).
    std::vector<pid_t> jobProcesses(int jobId) const;

private:
    void writeConfiguration(const CupsdOptions& options) const;
    void prepareServerBin(const CupsdOptions& options) const;
    void prepareSimulatedUsbBackend() const;
    // True when cupsd listens on the port; false when the port was taken before cupsd got it.
    bool waitUntilReady();
    // A connection to the scheduler's port is taken.
    bool schedulerTakesConnections() const;

    std::filesystem::path root_;
    std::uint16_t port_ = 0;
    std::unique_ptr<tools::ChildProcess> cupsd_;
    ClientEnvironment environment_;
};

// The machine's own ServerBin (cups-config --serverbin), where the stock backends are.
std::filesystem::path stockServerBin();

// argv that runs `command` as the local `user` (real and effective ids, that user's groups).
std::vector<std::string> asUser(const std::string& user, const std::vector<std::string>& command);

} // namespace tests::cups