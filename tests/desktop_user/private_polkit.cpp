/*
 * Runs a system bus and polkitd as child processes over bind-mounted folders, and changes the
 * answer by restarting polkitd. The constructor fills the folders, mounts them, starts the bus and
 * waits for its socket before polkitd, which has to connect to it. answer() replaces the rule and
 * polkitd alone, so the bus keeps running. tearDown serves both the destructor and a constructor
 * that failed halfway, so it copes with steps that were never reached.
 */
#include "desktop_user/private_polkit.h"

#include "desktop_user/private_mounts.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tests::desktop_user {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

const fs::path actionsFolder = "/usr/share/polkit-1/actions";
const fs::path rulesFolder = "/etc/polkit-1/rules.d";
const fs::path busFolder = "/run/dbus";
constexpr auto startTimeout = 10s;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("private polkit: " + what); }

// An existing folder is accepted, as root_ needs: mkdtemp has already made it with mode 0700. The
// chmod also makes the mode independent of the umask.
fs::path folder(const fs::path& path)
{
    fs::create_directory(path);
    ::chmod(path.c_str(), 0755); // polkitd reads as its own user
    return path;
}

// The condition is tried at least once, and the deadline is checked only between tries, so a slow
// condition can stretch the wait beyond startTimeout.
template <typename Condition>
bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Asked without starting anything: a question to polkit's name before it is taken would have
// the bus start a polkitd of its own.
bool polkitdOnTheBus()
{
    const auto reply = tools::runProcess({"/usr/bin/dbus-send", "--system", "--print-reply",
                                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.PolicyKit1"},
                                         {}, 5s);
    // A failed call prints no "boolean true", so it counts as not yet there and waitFor asks
    // again.
    return std::string(reply.out.begin(), reply.out.end()).find("boolean true") != std::string::npos;
}

// pkaction asks polkitd itself: it knows the action once it has read the actions folder.
bool polkitdKnows(const std::string& actionId)
{
    return tools::runProcess({"/usr/bin/pkaction", "--action-id", actionId}, {}, 5s).exitStatus == 0;
}

void stopChild(std::unique_ptr<tools::ChildProcess>& child)
{
    // Null when the process was never started or is already stopped.
    if (!child)
        return;
    child->signal(SIGTERM);
    child->finish(5s);
    child.reset();
}

} // namespace

PrivatePolkit::PrivatePolkit(const fs::path& actionFile, std::string actionId, Answer answer)
    : actionId_(std::move(actionId)), answer_(answer)
{
    if (::geteuid() != 0)
        fail("needs root");
    char pattern[] = "/tmp/tpolkit-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        fail("cannot create a folder in /tmp");
    root_ = pattern;
    try {
        folder(root_);
        fs::copy_file(actionFile, folder(root_ / "actions") / actionFile.filename());
        ::chmod((root_ / "actions" / actionFile.filename()).c_str(), 0644);
        folder(root_ / "rules");
        folder(root_ / "bus");
        // A bind mount shows the same folder, not a copy: a rule written later under root_ appears
        // in rulesFolder at once.
        bindMount(root_ / "actions", actionsFolder);
        bindMount(root_ / "rules", rulesFolder);
        bindMount(root_ / "bus", busFolder);
        bus_ = std::make_unique<tools::ChildProcess>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--system", "--nofork", "--nopidfile"});
        if (!waitFor([] { return fs::exists(busFolder / "system_bus_socket"); }))
            fail("the system bus did not start");
        startPolkitd();
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the processes and
        // mounts are undone here.
        tearDown();
        throw;
    }
}

PrivatePolkit::~PrivatePolkit() { tearDown(); }

void PrivatePolkit::tearDown()
{
    // polkitd goes before the bus it is connected to, and both before the folders they use are
    // unmounted.
    stopPolkitd();
    stopChild(bus_);
    for (const fs::path& mounted : {busFolder, rulesFolder, actionsFolder}) {
        try {
            unmount(mounted);
        } catch (const std::exception&) {
            // not mounted yet
        }
    }
    std::error_code ignored;
    // Skipped when root_ is empty; errors are ignored because this also runs in the destructor.
    if (!root_.empty())
        fs::remove_all(root_, ignored);
    root_.clear();
}

void PrivatePolkit::answer(Answer answer)
{
    if (answer == answer_)
        return;
    answer_ = answer;
    stopPolkitd();
    startPolkitd();
}

void PrivatePolkit::startPolkitd()
{
    const fs::path rule = root_ / "rules" / "50-test-answer.rules";
    // The temporary stream closes at the end of this statement, so the rule is complete on disk
    // before polkitd starts. With deny, the function returns polkit.Result.NO for actionId_ and
    // nothing for other actions, which leaves those to polkit's further rules and defaults.
    std::ofstream(rule) << "polkit.addRule(function(action, subject) {\n"
                        << "  if (action.id == \"" << actionId_ << "\")\n"
                        << "    return polkit.Result." << (answer_ == Answer::allow ? "YES" : "NO") << ";\n"
                        << "});\n";
    ::chmod(rule.c_str(), 0644);
    polkitd_ =
        std::make_unique<tools::ChildProcess>(std::vector<std::string>{"/usr/lib/polkit-1/polkitd", "--no-debug"});
    // The order matters: pkaction is run only once the name is taken.
    if (!waitFor(polkitdOnTheBus) || !polkitdKnows(actionId_))
        fail("polkitd did not come up with " + actionId_);
}

void PrivatePolkit::stopPolkitd() { stopChild(polkitd_); }

} // namespace tests::desktop_user
